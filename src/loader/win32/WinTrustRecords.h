#pragma once

#include <windows.h>
#include <wintrust.h>

namespace tev {

// The trust verification's request records as Windows documents them. mingw-w64's headers
// lack the signature settings and end WINTRUST_DATA before its settings pointer, so the
// records are declared here in full.

constexpr DWORD kWssVerifySpecific = 0x00000001;
constexpr DWORD kWssGetSecondarySigCount = 0x00000002;

struct WinTrustSignatureSettings {
    DWORD cbStruct;
    DWORD dwIndex;
    DWORD dwFlags;
    DWORD cSecondarySigs;
    DWORD dwVerifiedSigIndex;
    void* pCryptoPolicy;
};
static_assert(sizeof(WinTrustSignatureSettings) == 32);

struct WinTrustData {
    DWORD cbStruct;
    LPVOID pPolicyCallbackData;
    LPVOID pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    WINTRUST_FILE_INFO* pFile;  // the union's member for WTD_CHOICE_FILE
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
    WinTrustSignatureSettings* pSignatureSettings;
};
static_assert(sizeof(WinTrustData) == 88);
static_assert(sizeof(WINTRUST_FILE_INFO) == 32);

}  // namespace tev
