#pragma once
// The words the sample pages print: news articles written for the site, with
// picture captions, texts for the vertical boxes and lines of small print.
// Varied on purpose (economy, science, sport, weather, culture, a few Latin
// words and numbers) so that a recogniser meets several hundred characters.

#include <span>
#include <string_view>

namespace pagiro::site {

struct Article {
    std::string_view title;
    std::span<const std::string_view> paragraphs;
};

std::span<const Article> newsArticles();
std::span<const std::string_view> pictureCaptions();
std::span<const std::string_view> verticalTexts();
std::span<const std::string_view> smallPrints();

}  // namespace pagiro::site
