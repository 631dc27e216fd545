/*
 * Turns a page's words (blocks of lines of boxed words, each with a confidence) into an ALTO v4
 * XML string, and reads such a string back into a PageText with expat. altoFor builds the text
 * directly and escapes each word into its CONTENT attribute. parseAlto hands the whole document to
 * expat in one call; AltoReader's static callbacks reach the reader through expat's user data and
 * track element depth to know which TextBlock and TextLine a String belongs to. The reader stops
 * expat at the first thing wrong and keeps it, and parseAlto reports that before expat's own
 * error. writePageWords and readPageWords add the file side: a temporary file committed by
 * OwnedTmpFile, and a read capped at the same byte limit.
 */
#include "pages/page_words_alto.h"

#include <expat.h>

#include <charconv>
#include <memory>
#include <string>
#include <system_error>

#include "base/file_system.h"
#include "pages/owned_tmp_file.h"

namespace pagiro {
namespace {

constexpr std::string_view altoNamespace = "http://www.loc.gov/standards/alto/ns-v4#";
// expat, created with XML_ParserCreateNS, reports a namespaced element as the namespace URI, this
// character and the local name, so a line arrives as "<namespace>|TextLine".
constexpr char namespaceSeparator = '|';
// Serves both as the ID of the one ParagraphStyle altoFor declares and as the STYLEREFS token that
// marks a line vertical, when writing and when reading.
constexpr std::string_view verticalStyle = "vertical";

// Attribute values keep their characters as they are: a tab or line break in
// a word would come back as a space if it were written plainly. XML 1.0 has
// no way to carry the other control characters, so a word loses them.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char character : text) {
        switch (character) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default:
                // Every byte of a multi-byte UTF-8 sequence is 0x80 or more and passes unchanged;
                // control bytes below 0x20 other than the three escaped above are dropped.
                if (static_cast<unsigned char>(character) >= 0x20) out += character;
        }
    }
}

// True when at least one character would survive appendEscaped; an empty word, or one of dropped
// control bytes only, would give an empty CONTENT, which parseAlto refuses, so altoFor leaves such
// words out.
bool writable(std::string_view text) {
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 || character == '\t' || character == '\n' || character == '\r') return true;
    }
    return false;
}

// Writes ` name="value"` with its leading space, so calls chain after an element name or an
// earlier attribute.
void appendNumber(std::string& out, std::string_view name, int value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += std::to_string(value);
    out += '"';
}

void appendBox(std::string& out, const TextBox& box) {
    appendNumber(out, "HPOS", box.left);
    appendNumber(out, "VPOS", box.top);
    appendNumber(out, "WIDTH", box.width);
    appendNumber(out, "HEIGHT", box.height);
}

// The union of the boxes of the lines that have words: lines at left 10 width 50 and left 30 width
// 100 give left 10, right 130, width 120. With no such line every edge stays 0 and the box is all
// zeros.
TextBox boxAroundBlock(const TextBlock& block) {
    bool any = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const TextLine& line : block.lines) {
        if (line.words.empty()) continue;
        const TextBox box = boxAround(line);
        // Until any is set, the first line's box sets each edge whatever the comparison says.
        if (!any || box.left < left) left = box.left;
        if (!any || box.top < top) top = box.top;
        if (!any || box.left + box.width > right) right = box.left + box.width;
        if (!any || box.top + box.height > bottom) bottom = box.top + box.height;
        any = true;
    }
    return TextBox{left, top, right - left, bottom - top};
}

// Lets ParserHandle free the expat parser on every return path of parseAlto.
struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// Whatever a document holds, one of these reads it, field by field; the
// first thing wrong stops the parser and is kept.
class AltoReader {
public:
    // The parser is only used to stop it on failure; the reader does not own it.
    explicit AltoReader(XML_Parser parser) : parser_(parser) {}

    // noexcept because an exception must not unwind through expat's C frames; guarded catches
    // everything first.
    static void XMLCALL start(void* self, const XML_Char* name, const XML_Char** attributes) noexcept {
        static_cast<AltoReader*>(self)->guarded([&](AltoReader& reader) { reader.opened(name, attributes); });
    }
    static void XMLCALL end(void* self, const XML_Char* name) noexcept {
        static_cast<AltoReader*>(self)->guarded([&](AltoReader& reader) { reader.closed(name); });
    }
    // A document type could declare entities: none is needed, none is taken.
    static void XMLCALL doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) noexcept {
        // refuse stops expat from inside this handler, so parseAlto returns this failure rather
        // than expat's error.
        static_cast<AltoReader*>(self)->refuse("a document type");
    }

    // failure is the first one recorded; text is moved out by parseAlto only on success; sawRoot
    // is set once the outermost element is the ALTO root.
    std::optional<Failure> failure;
    PageText text;
    bool sawRoot = false;

private:
    // Any element not among these four, or outside the ALTO namespace, is other and only counts
    // towards depth.
    enum class Element { other, root, textBlock, textLine, string };

    template <class Step>
    void guarded(Step&& step) noexcept {
        // Once a failure is kept, callbacks do nothing. A bad_alloc anywhere in a step becomes
        // tooLarge, any other exception badContent.
        if (failure) return;
        try {
            step(*this);
        } catch (const std::bad_alloc&) {
            fail(Failure{Cause::tooLarge, "ALTO"});
        } catch (...) {
            refuse("an unreadable element");
        }
    }

    void fail(Failure why) {
        // Only the first failure is kept; later calls still stop the parser. XML_FALSE makes the
        // stop final, not resumable.
        if (!failure) failure = std::move(why);
        XML_StopParser(parser_, XML_FALSE);
    }
    void refuse(std::string_view what) { fail(Failure{Cause::badContent, "ALTO: " + std::string(what)}); }

    // Splits at the last separator: "<namespace>|TextBlock" gives textBlock, while a name with no
    // namespace, or another namespace, gives other.
    static Element elementNamed(std::string_view name) {
        const std::size_t separator = name.rfind(namespaceSeparator);
        if (separator == std::string_view::npos || name.substr(0, separator) != altoNamespace) return Element::other;
        const std::string_view local = name.substr(separator + 1);
        if (local == "alto") return Element::root;
        if (local == "TextBlock") return Element::textBlock;
        if (local == "TextLine") return Element::textLine;
        if (local == "String") return Element::string;
        return Element::other;
    }

    static const XML_Char* attribute(const XML_Char** attributes, std::string_view name) {
        // expat's attributes come as name, value pairs ending in a null; the first pair whose name
        // matches wins.
        for (const XML_Char** at = attributes; at[0] && at[1]; at += 2) {
            if (name == at[0]) return at[1];
        }
        return nullptr;
    }

    // The whole value must be a decimal int in [least, maxCoordinate]: "12px" stops at 'p' and is
    // refused, "-3" is below 0 for a position, and a value too large for int is an error from
    // from_chars. At most 32 characters of a bad value go into the message.
    bool number(const XML_Char** attributes, std::string_view name, int least, int& value) {
        const XML_Char* text = attribute(attributes, name);
        if (!text) {
            refuse(std::string(name) + " missing");
            return false;
        }
        const std::string_view digits(text);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc{} || end != digits.data() + digits.size() || value < least ||
            value > PageWordsLimits::maxCoordinate) {
            refuse(std::string(name) + " \"" + std::string(digits.substr(0, 32)) + "\"");
            return false;
        }
        return true;
    }

    void opened(const XML_Char* rawName, const XML_Char** attributes) {
        // depth_ includes this element; when it is refused, guarded skips the matching closed
        // calls, which no longer matter as parsing stops.
        if (++depth_ > PageWordsLimits::maxDepth) return refuse("nested too deep");
        const Element element = elementNamed(rawName);
        // Depth 1 is the outermost element, which must be the namespaced alto root.
        if (depth_ == 1) {
            if (element != Element::root) return refuse("not an ALTO v4 document");
            sawRoot = true;
        }
        switch (element) {
            case Element::other:
            case Element::root: break;
            case Element::textBlock:
                if (inBlock_) return refuse("a TextBlock in a TextBlock");
                if (text.blocks.size() >= PageWordsLimits::maxBlocks) return fail(Failure{Cause::tooLarge, "ALTO"});
                text.blocks.emplace_back();
                inBlock_ = true;
                // Kept so that closed can tell when this block's element ends.
                blockDepth_ = depth_;
                break;
            case Element::textLine: {
                // A TextLine may sit at any depth inside an open TextBlock but not inside another
                // TextLine; lines_ counts across the whole document.
                if (!inBlock_ || inLine_) return refuse("a TextLine outside a TextBlock");
                if (++lines_ > PageWordsLimits::maxLines) return fail(Failure{Cause::tooLarge, "ALTO"});
                TextLine line;
                if (const XML_Char* styles = attribute(attributes, "STYLEREFS")) {
                    const std::string_view refs(styles);
                    // Splits STYLEREFS at single spaces; at may equal size so the last token is
                    // checked too: "x vertical" gives "x" and then "vertical". Double spaces yield
                    // empty tokens that never match; the loop ends when at reaches size + 1.
                    for (std::size_t at = 0; at <= refs.size();) {
                        const std::size_t space = std::min(refs.find(' ', at), refs.size());
                        if (refs.substr(at, space - at) == verticalStyle) line.vertical = true;
                        at = space + 1;
                    }
                }
                text.blocks.back().lines.push_back(std::move(line));
                inLine_ = true;
                lineDepth_ = depth_;
                break;
            }
            case Element::string: {
                // A String must be a direct child of the open TextLine, exactly one level deeper.
                if (!inLine_ || depth_ != lineDepth_ + 1) return refuse("a String outside a TextLine");
                if (++words_ > PageWordsLimits::maxWords) return fail(Failure{Cause::tooLarge, "ALTO"});
                TextWord word;
                const XML_Char* content = attribute(attributes, "CONTENT");
                if (!content || !*content) return refuse("a String without CONTENT");
                word.text = content;
                // Counts bytes of the UTF-8 content after expat has replaced its character
                // references.
                if (word.text.size() > PageWordsLimits::maxWordBytes) return refuse("a String too long");
                if (!number(attributes, "HPOS", 0, word.box.left) || !number(attributes, "VPOS", 0, word.box.top) ||
                    !number(attributes, "WIDTH", 1, word.box.width) ||
                    !number(attributes, "HEIGHT", 1, word.box.height)) {
                    // number has already recorded the failure.
                    return;
                }
                // WC is optional; without it the word keeps TextWord's default confidence.
                if (const XML_Char* confidence = attribute(attributes, "WC")) {
                    const std::string_view digits(confidence);
                    double wc = -1;
                    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), wc);
                    // The negated range test also refuses NaN, which from_chars can produce;
                    // "0.87" is stored as 87.
                    if (error != std::errc{} || end != digits.data() + digits.size() || !(wc >= 0 && wc <= 1)) {
                        return refuse("WC \"" + std::string(digits.substr(0, 32)) + "\"");
                    }
                    word.confidence = static_cast<float>(wc * 100);
                }
                // The last line of the last block is the one open now, as lines only open inside
                // the current block.
                text.blocks.back().lines.back().words.push_back(std::move(word));
                break;
            }
        }
    }

    // The name is not needed: depth alone says when the open line or block ends. depth_ is lowered
    // after the checks because it still equals the depth at which that element opened.
    void closed(const XML_Char*) {
        if (inLine_ && depth_ == lineDepth_) inLine_ = false;
        if (inBlock_ && depth_ == blockDepth_) inBlock_ = false;
        --depth_;
    }

    XML_Parser parser_;
    int depth_ = 0;
    bool inBlock_ = false;
    bool inLine_ = false;
    int blockDepth_ = 0;
    int lineDepth_ = 0;
    // Whole-document totals, checked against the limits as elements open.
    std::size_t lines_ = 0;
    std::size_t words_ = 0;
};

}  // namespace

std::string altoFor(const PageText& text, int width, int height) {
    // The header declares the ALTO namespace as default and the one style that vertical lines
    // refer to.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<alto xmlns=\"";
    out += altoNamespace;
    out +=
        "\">\n"
        "<Description><MeasurementUnit>pixel</MeasurementUnit></Description>\n"
        "<Styles><ParagraphStyle ID=\"";
    out += verticalStyle;
    out += "\"/></Styles>\n<Layout><Page ID=\"page\" PHYSICAL_IMG_NR=\"1\"";
    // Both are written only when both are positive.
    if (width > 0 && height > 0) {
        appendNumber(out, "WIDTH", width);
        appendNumber(out, "HEIGHT", height);
    }
    out += "><PrintSpace>\n";
    // IDs b1, l1, w1 and on are numbered across the whole page, not per parent, so each is unique.
    int block = 0, line = 0, word = 0;
    for (const TextBlock& textBlock : text.blocks) {
        out += "<TextBlock ID=\"b" + std::to_string(++block) + "\"";
        appendBox(out, boxAroundBlock(textBlock));
        out += ">\n";
        for (const TextLine& textLine : textBlock.lines) {
            out += "<TextLine ID=\"l" + std::to_string(++line) + "\"";
            // A line without words gets an all-zero box rather than a call to boxAround on no
            // words.
            appendBox(out, textLine.words.empty() ? TextBox{} : boxAround(textLine));
            if (textLine.vertical) {
                out += " STYLEREFS=\"";
                out += verticalStyle;
                out += '"';
            }
            out += ">";
            for (const TextWord& textWord : textLine.words) {
                // A skipped word takes no ID number, so the w IDs stay consecutive.
                if (!writable(textWord.text)) continue;
                out += "<String ID=\"w" + std::to_string(++word) + "\"";
                appendBox(out, textWord.box);
                out += " WC=\"";
                // The shortest form that reads back as the same number.
                char digits[32];
                // Confidence is kept in percent and written as the fraction parseAlto reads: 87
                // becomes 0.87.
                const double wc = static_cast<double>(textWord.confidence) / 100;
                const auto written = std::to_chars(digits, digits + sizeof digits, wc);
                out.append(digits, written.ptr);
                out += "\" CONTENT=\"";
                appendEscaped(out, textWord.text);
                out += "\"/>";
            }
            out += "</TextLine>\n";
        }
        out += "</TextBlock>\n";
    }
    out += "</PrintSpace></Page></Layout>\n</alto>\n";
    return out;
}

std::optional<Failure> parseAlto(std::string_view xml, PageText& text) {
    // Cleared first so that text is empty on every failure return.
    text = {};
    if (xml.size() > PageWordsLimits::maxBytes) return Failure{Cause::tooLarge, "ALTO"};
    // The "UTF-8" argument makes expat read the input as UTF-8 whatever the document declares.
    const ParserHandle parser(XML_ParserCreateNS("UTF-8", namespaceSeparator));
    // Creation failing is taken for lack of memory.
    if (!parser) return Failure{Cause::tooLarge, "ALTO"};
    AltoReader reader(parser.get());
    // The static callbacks cast their user data back to the reader, which outlives the parse.
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), &AltoReader::start, &AltoReader::end);
    XML_SetStartDoctypeDeclHandler(parser.get(), &AltoReader::doctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // The whole input goes in one final call; the maxBytes check above keeps the size within int.
    const XML_Status status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    // A parser stopped by the reader also returns an error status, so the reader's more specific
    // failure is checked first.
    if (reader.failure) return reader.failure;
    if (status != XML_STATUS_OK) {
        return Failure{Cause::badContent, std::string("ALTO: ") + XML_ErrorString(XML_GetErrorCode(parser.get()))};
    }
    // Reached only when expat saw no element the reader looked at.
    if (!reader.sawRoot) return Failure{Cause::badContent, "ALTO: no document"};
    // Moved out only after every check has passed.
    text = std::move(reader.text);
    return std::nullopt;
}

std::optional<Failure> writePageWords(const PageText& text, const std::filesystem::path& out, int width, int height,
                                      std::stop_token stop) {
    // The whole document is built in memory before any file is opened.
    const std::string alto = altoFor(text, width, height);
    OwnedTmpFile file(out, std::move(stop));
    if (auto failure = file.open()) return failure;
    // A failed write returns the file's own failure; otherwise commit's result, nullopt on
    // success, is returned.
    if (!file.write(reinterpret_cast<const unsigned char*>(alto.data()), alto.size())) return file.writeFailure();
    return file.commit();
}

std::optional<Failure> readPageWords(const std::filesystem::path& file, PageText& text) {
    text = {};
    std::string xml;
    // The read is capped at the same maxBytes parseAlto enforces.
    if (auto failure = readPageText(file, xml, PageWordsLimits::maxBytes)) return failure;
    // A parse failure is returned with the file's path added by namingPath.
    if (auto failure = parseAlto(xml, text)) return namingPath(*failure, file);
    return std::nullopt;
}

}  // namespace pagiro
