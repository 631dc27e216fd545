#pragma once
// What a piece of page work threw, as its failure: out of memory or a
// file-system exception fails that page or PDF, and the thread running it
// goes on to the next.

#include <exception>
#include <optional>

#include "base/failure.h"

namespace pagiro {

template <class Work>
std::optional<Failure> failureOrThrown(Work&& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        return Failure{Cause::diskError, error.what()};
    } catch (...) {
        return Failure{Cause::diskError, "unknown error"};
    }
}

}  // namespace pagiro
