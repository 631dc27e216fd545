// pagiro-text: recognises the text of page images for the program that
// started it. A request is a page image's path on a line of the standard
// input; the answer (text/answer.h) goes to the standard output. It keeps
// the language model loaded between pages and ends with its input.
// Started with OMP_THREAD_LIMIT=1, so tesseract's OpenMP takes one thread
// from the start; it puts itself at the lowest priority.

#include <iostream>
#include <string>

#include "base/file_system.h"
#include "base/os.h"
#include "text/answer.h"
#include "text/tesseract_reader.h"

int main() {
    using namespace pagiro;
    lowestPriorityForThisProcess();
    const FileHandle answers = takeStandardOutput();
    if (answers == FileHandle::none) return 1;
    TesseractReader reader(tessdataFolder());
    for (std::string request; std::getline(std::cin, request);) {
        PageText text;
        const std::optional<Failure> failure = reader.read(pathFromUtf8(request), text);
        const std::string answer = failure ? answerFor(*failure) : answerFor(text);
        std::size_t at = 0;
        while (at < answer.size()) {
            std::size_t written = 0;
            if (writeSome(answers, answer.data() + at, answer.size() - at, std::nullopt, written)) return 1;
            at += written;
        }
    }
    return 0;
}
