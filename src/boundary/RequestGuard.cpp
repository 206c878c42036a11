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

std::int32_t ReportRequestFailure(const char* failure) {
    const std::uint32_t code = CurrentExceptionCode();
    LogMessage(kLogError, "%s %s", failure, GetErrorText(code).c_str());
    return kRequestFailed;
}

}  // namespace tev
