/*
 * Names the exception being handled by rethrowing it and catching by type; outcomeOrFailure uses
 * it to turn any exception into a failure value.
 */
#include "platform/os/CaughtException.h"

#include <exception>
#include <new>

namespace os {

QString caughtExceptionText()
{
    try {
        throw;
    } catch (const std::bad_alloc &) {
        return QStringLiteral("out of memory");
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

} // namespace os
