#pragma once
// Page texts with a newspaper's character and word frequencies: a chain of
// which character follows which, learnt from the sample site's articles
// (real news prose), walked for 2,000 to 4,000 characters a page. Search
// words are cut from the same articles, so common words hit many pages and
// rare ones few, as they do in a real archive.

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample-site/news_text.h"

namespace pagiro::bench {

class NewspaperText {
public:
    NewspaperText() {
        for (const site::Article& article : site::newsArticles()) {
            add(article.title);
            for (const std::string_view paragraph : article.paragraphs) add(paragraph);
        }
        for (const std::string_view caption : site::pictureCaptions()) add(caption);
    }

    std::string page(std::mt19937& random) const {
        const int length = std::uniform_int_distribution<int>(2000, 4000)(random);
        std::string text;
        std::string current = start(random);
        for (int i = 0; i < length; ++i) {
            text += current;
            if (current == "。" && i % 5 == 0) text += '\n';
            const auto next = following_.find(current);
            current = next == following_.end() || next->second.empty()
                          ? start(random)
                          : next->second[std::uniform_int_distribution<std::size_t>(0, next->second.size() - 1)(random)];
        }
        return text + "\n";
    }

    // A word of 2 to 4 characters from the articles, no punctuation in it.
    std::string word(std::mt19937& random) const {
        for (;;) {
            const std::vector<std::string>& run = runs_[std::uniform_int_distribution<std::size_t>(0, runs_.size() - 1)(random)];
            const std::size_t length = std::uniform_int_distribution<std::size_t>(2, 4)(random);
            if (run.size() < length) continue;
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, run.size() - length)(random);
            std::string word;
            for (std::size_t i = 0; i < length; ++i) word += run[at + i];
            return word;
        }
    }

private:
    static bool isChinese(const std::string& character) {
        return character.size() == 3 && static_cast<unsigned char>(character[0]) >= 0xE4 &&
               static_cast<unsigned char>(character[0]) <= 0xE9;
    }

    void add(std::string_view text) {
        std::vector<std::string> characters;
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            characters.emplace_back(text.substr(i, size));
            i += size;
        }
        for (std::size_t i = 0; i + 1 < characters.size(); ++i) following_[characters[i]].push_back(characters[i + 1]);
        starts_.insert(starts_.end(), characters.begin(), characters.end());
        std::vector<std::string> run;
        for (const std::string& character : characters) {
            if (isChinese(character)) {
                run.push_back(character);
            } else if (!run.empty()) {
                runs_.push_back(std::move(run));
                run.clear();
            }
        }
        if (!run.empty()) runs_.push_back(std::move(run));
    }

    std::string start(std::mt19937& random) const {
        return starts_[std::uniform_int_distribution<std::size_t>(0, starts_.size() - 1)(random)];
    }

    std::map<std::string, std::vector<std::string>> following_;
    std::vector<std::string> starts_;
    std::vector<std::vector<std::string>> runs_;
};

}  // namespace pagiro::bench
