#include "text/stacked_columns.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace pagiro {
namespace {

bool oneCharacter(const TextLine& line) {
    return !line.vertical && line.words.size() == 1 && characters(line.words.front().text).size() == 1;
}

// Whether below stands right under above: overlapping across by at least
// half the narrower, and starting no further down than a character's size.
bool continues(const TextBox& above, const TextBox& below) {
    const int overlap = std::min(above.left + above.width, below.left + below.width) - std::max(above.left, below.left);
    const int size = std::max(above.width, below.width);
    const int gap = below.top - (above.top + above.height);
    return overlap * 2 >= std::min(above.width, below.width) && gap >= -below.height / 2 && gap <= size;
}

}  // namespace

void joinStackedColumns(PageText& text) {
    std::vector<TextLine*> lines;
    for (TextBlock& block : text.blocks) {
        for (TextLine& line : block.lines) lines.push_back(&line);
    }
    // From the top of the page down, so the first piece of a column takes
    // the rest, one under the other.
    std::erase_if(lines, [](const TextLine* line) { return line->words.empty(); });
    std::ranges::stable_sort(lines, {}, [](const TextLine* line) { return line->words.front().box.top; });
    for (TextLine* top : lines) {
        if (top->words.empty() || !(top->vertical || oneCharacter(*top))) continue;
        bool grew = true;
        while (grew) {
            grew = false;
            const TextBox bottom = top->words.back().box;
            for (TextLine* other : lines) {
                if (other == top || other->words.empty() || !oneCharacter(*other)) continue;
                if (!continues(bottom, other->words.front().box)) continue;
                top->words.push_back(std::move(other->words.front()));
                top->vertical = true;
                other->words.clear();
                grew = true;
                break;
            }
        }
    }
    for (TextBlock& block : text.blocks) {
        std::erase_if(block.lines, [](const TextLine& line) { return line.words.empty(); });
    }
    std::erase_if(text.blocks, [](const TextBlock& block) { return block.lines.empty(); });
}

}  // namespace pagiro
