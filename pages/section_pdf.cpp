#include "pages/page_image.h"

#include <cairo-pdf.h>

#include <string>

#include "base/file_system.h"
#include "pages/cairo_output.h"
#include "pages/decoded_png.h"
#include "pages/owned_tmp_file.h"

namespace pagiro {

std::optional<Failure> writePdf(const std::vector<std::filesystem::path>& pageImages,
                                const std::filesystem::path& out, std::stop_token stop) {
    const std::string outName = utf8FromPath(out);
    if (pageImages.empty()) return Failure{Cause::badContent, outName + ": no pages"};
    OwnedTmpFile output(out, stop);
    if (auto failure = output.open()) return failure;

    // Every page gets its own size before anything is drawn on it; the size
    // given here is never used.
    const SurfaceOwner pdf{cairo_pdf_surface_create_for_stream(writeToTmpFile, &output, 1, 1)};
    if (auto failure = cairoFailure(cairo_surface_status(pdf.get()), outName, &output)) return failure;
    ContextOwner context{cairo_create(pdf.get())};
    if (auto failure = cairoFailure(cairo_status(context.get()), outName, &output)) return failure;

    // One page image decoded at a time. Without a JPEG mime type attached,
    // cairo keeps the pixels as they are (Flate).
    for (const std::filesystem::path& file : pageImages) {
        if (stop.stop_requested()) return Failure{Cause::cancelled, {}};
        const DecodedPng image = decodePng(file);
        if (image.failure) return image.failure;
        cairo_pdf_surface_set_size(pdf.get(), image.width, image.height);
        cairo_set_source_surface(context.get(), image.surface.get(), 0, 0);
        cairo_paint(context.get());
        cairo_show_page(context.get());
        if (auto failure = cairoFailure(cairo_status(context.get()), outName, &output)) return failure;
        if (auto failure = cairoFailure(cairo_surface_status(pdf.get()), outName, &output)) return failure;
    }
    context.reset();
    cairo_surface_finish(pdf.get());
    if (auto failure = cairoFailure(cairo_surface_status(pdf.get()), outName, &output)) return failure;
    if (stop.stop_requested()) return Failure{Cause::cancelled, {}};
    return output.commit();
}

}  // namespace pagiro
