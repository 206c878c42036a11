/*
 * Turns the exception being handled into a code, a detail text and one ERROR line. The two Current
 * functions rethrow it to learn its type, so outside a catch block their bare throw would end the
 * process.
 */
#include "boundary/RequestGuard.h"

#include <new>

#include "core/Logger.h"
#include "util/ErrorText.h"
#include "util/SystemException.h"

namespace tev {

namespace {

constexpr std::uint32_t kNotEnoughMemory = 8;

}  // namespace

std::uint32_t CurrentExceptionCode() noexcept {
    try {
        throw;
    } catch (const SystemException& failure) {
        return failure.Code();
    } catch (const std::bad_alloc&) {
        return kNotEnoughMemory;
    } catch (...) {
        return kCppExceptionCode;
    }
}

std::string CurrentExceptionDetail() noexcept {
    try {
        throw;
    } catch (const SystemException& failure) {
        // Building the returned text may itself throw, and an exception leaving this noexcept
        // function would terminate the process.
        try {
            return failure.Detail();
        } catch (...) {
            return {};
        }
    } catch (...) {
        return {};
    }
}

std::int32_t ReportRequestFailure(const char* failure) {
    const std::uint32_t code = CurrentExceptionCode();
    std::string text = GetErrorText(code);
    // What the code alone does not say (which library did not bind) goes in the same line.
    if (const std::string detail = CurrentExceptionDetail(); !detail.empty()) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // Trailing spaces and line breaks are gone by now, so one space joins the two texts.
        text += ' ' + detail;
    }
    LogMessage(kLogError, "%s %s", failure, text.c_str());
    return kRequestFailed;
}

}  // namespace tev
