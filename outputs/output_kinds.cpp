/*
 * Keeps one descriptor per output kind in a fixed table, placed at the index of the kind's enum
 * value, so a lookup by kind is a plain array read. pathIn and recordVouches switch on the
 * descriptor's own kind: one picks the layout's path for it, the other the line of an edition
 * record that vouches for it. outputsAsked turns the run's settings flags into the set of kinds to
 * make.
 */
#include "outputs/output_kinds.h"

#include <array>

namespace pagiro {
namespace {

// The rows must follow the enum's order, since describeKind reads by index. Page image is made
// from nothing, every other kind from page images, and only text and words are marked as extras.
const std::array<OutputDescriptor, outputKinds.size()> descriptors = {{
    {OutputKind::pageImage, OutputScope::page, {}, false, "image", "pagiro", PAGIRO_VERSION, "页", "图片", "整页图片",
     " 页无法拼接", "页面不完整", "无法拼接："},
    {OutputKind::sectionPdf, OutputScope::section, {OutputKind::pageImage}, false, "pdf", "pagiro", PAGIRO_VERSION,
     "个 ", "PDF", "PDF", " 个 PDF 无法生成", {}, {}},
    {OutputKind::editionPdf, OutputScope::edition, {OutputKind::pageImage}, false, "edition-pdf", "pagiro",
     PAGIRO_VERSION, "个", "整期 PDF", "整期 PDF", " 个整期 PDF 无法生成", {}, {}},
    {OutputKind::pageText, OutputScope::page, {OutputKind::pageImage}, true, "text", "tesseract", "5", "页", "文字",
     "文字", " 页无法识别文字", "无法识别文字", ""},
    // Written with the text, from the same reading; what a PDF written again
    // after a restart lays as its text layer.
    {OutputKind::pageWords, OutputScope::page, {OutputKind::pageImage}, true, "words", "tesseract", "5", "页", "文字位置",
     "文字位置", " 页无法保存文字位置", "无法保存文字位置", ""},
}};

}  // namespace

std::span<const OutputDescriptor> outputDescriptors() { return descriptors; }

const OutputDescriptor& describeKind(OutputKind kind) {
    // The table is in the enum's order (checked by the tests).
    return descriptors[static_cast<std::size_t>(kind)];
}

std::filesystem::path OutputDescriptor::pathIn(const OutputLayout& layout, const PageKey& key,
                                               const Edition& edition) const {
    switch (kind) {
        case OutputKind::pageImage: return layout.pageImage(key);
        case OutputKind::pageText: return layout.pageText(key);
        case OutputKind::pageWords: return layout.pageWords(key);
        case OutputKind::sectionPdf: return layout.sectionPdf(key.sectionFolder);
        // An edition with no plain name gives an empty path here rather than a file name.
        case OutputKind::editionPdf: return layout.editionPdf(edition).value_or(std::filesystem::path{});
    }
    // Reached only for a value outside the enumerators listed above.
    return {};
}

bool OutputDescriptor::recordVouches(const EditionRecord& record, int page, const std::vector<int>& pages) const {
    switch (kind) {
        case OutputKind::pageImage: return record.pageImages.contains(page);
        case OutputKind::pageText: return record.texts.contains(page);
        case OutputKind::pageWords: return record.words.contains(page);
        // The PDF counts only when it was made from exactly these pages: a record holding {1, 2}
        // against pages {1, 2, 3} gives false, and an empty list never vouches.
        case OutputKind::sectionPdf: return !pages.empty() && record.sectionPdf == pages;
        case OutputKind::editionPdf: return !pages.empty() && record.editionPdf == pages;
    }
    return false;
}

// Without assembly the set stays empty whatever the other flags say, and asking for texts adds
// pageText but not pageWords.
OutputSet outputsAsked(bool assemble, bool texts, bool editionPdf) {
    OutputSet asked;
    if (!assemble) return asked;
    asked.add(OutputKind::pageImage);
    asked.add(OutputKind::sectionPdf);
    if (texts) asked.add(OutputKind::pageText);
    if (editionPdf) asked.add(OutputKind::editionPdf);
    return asked;
}

}  // namespace pagiro
