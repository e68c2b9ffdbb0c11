#pragma once

#include <QString>

namespace os {

// Why the exception being handled ended the work, in words for the user ("out of memory"
// for a std::bad_alloc, what() for another std::exception). Only inside a catch block.
QString caughtExceptionText();

// The outcome of work(), or of failed(reason) when work throws anything at all: the entry
// point of a worker thread, which no exception may leave (it would end the program).
template <class Work, class Failed>
auto outcomeOrFailure(Work work, Failed failed) -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        return failed(caughtExceptionText());
    }
}

} // namespace os
