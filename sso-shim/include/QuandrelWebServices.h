#pragma once

// The vendor's SSO services classes as their interface description gives them: the members the
// shim calls, with their calling contracts. This header stands in for the vendor's own: a
// deployment builds the shim against the vendor's header instead (QNSSO_VENDOR_INCLUDE_DIR, see
// docs/sso-services-binding.md), and nothing of this file then remains. The private parts are
// those of the tests' vendor-style class library (tests/doubles/vendor-sso-services/), which is
// built from exactly this header, as the vendor's library is built from its own.
//
// Wide texts are NUL-terminated wchar_t: UTF-16 on Windows, UTF-32 elsewhere.

#if defined(_WIN32)
#if defined(QUANDREL_WEBSERVICES_BUILDING)
#define QUANDREL_WEBSERVICES_API __declspec(dllexport)
#else
#define QUANDREL_WEBSERVICES_API __declspec(dllimport)
#endif
#else
#define QUANDREL_WEBSERVICES_API __attribute__((visibility("default")))
#endif

namespace Quandrel {

namespace WebServicesUI {
class WebServicesUIManager;
}

namespace WebServices {

// The shim passes the values as they come: 0 and 1 are the two servers, token type 2 a user's
// access token. The vendor's header names them.
enum Server : int {};
enum OAuth2TokenType : int {};

// Signs data: returns the signature's length in bytes, or -1.
typedef int (*SignDataFunction)(const char* data, int length, char* signature, int capacity, void* context);

class WebServicesManager;

class QUANDREL_WEBSERVICES_API OAuth2TokenSpec {
public:
    OAuth2TokenSpec(OAuth2TokenType type, const wchar_t* scope);
    virtual ~OAuth2TokenSpec();
    OAuth2TokenSpec(const OAuth2TokenSpec&) = delete;
    OAuth2TokenSpec& operator=(const OAuth2TokenSpec&) = delete;

private:
    friend class WebServicesManager;
    friend class WebServicesUI::WebServicesUIManager;
    struct State;
    State* state_;
};

class QUANDREL_WEBSERVICES_API OAuth2Token {
public:
    OAuth2Token();
    virtual ~OAuth2Token();
    OAuth2Token(const OAuth2Token&) = delete;
    OAuth2Token& operator=(const OAuth2Token&) = delete;

    bool IsValid() const;
    // May be null; valid while the token object lives.
    const wchar_t* GetToken() const;

private:
    friend class WebServicesManager;
    struct State;
    State* state_;
};

class QUANDREL_WEBSERVICES_API WebServicesConfiguration {
public:
    WebServicesConfiguration();
    virtual ~WebServicesConfiguration();
    WebServicesConfiguration(const WebServicesConfiguration&) = delete;
    WebServicesConfiguration& operator=(const WebServicesConfiguration&) = delete;

    void SetServer(Server server);
    void SetConsumerKey(const wchar_t* text);
    void SetConsumerSecret(const wchar_t* text);
    void SetOAuth2ConsumerKey(const wchar_t* text);
    void SetOAuth2ConsumerSecret(const wchar_t* text);

private:
    friend class WebServicesManager;
    struct State;
    State* state_;
};

// The process-wide manager.
class QUANDREL_WEBSERVICES_API WebServicesManager {
public:
    // Null when there is none.
    static WebServicesManager* GetInstance();
    // Folders separated by ';' where the library looks for its support files.
    static void SetSupportFileSearchPaths(const wchar_t* paths);

    // True when accepted, for the server the configuration names.
    bool SetConfiguration(const WebServicesConfiguration& configuration);
    // The server the following calls use.
    bool SetServer(Server server);
    // Restores a saved sign-in.
    bool RestoreLogin();
    bool IsLoggedIn() const;
    bool IsLoginExpired() const;
    // 0 means failure; on success the buffer holds the NUL-terminated identifier.
    int GetUserId(wchar_t* buffer, int size) const;
    // Has the caller sign data through callback, then fills token; true when a token was obtained.
    bool GetOAuth2AccessToken(const OAuth2TokenSpec& spec, OAuth2Token& token, SignDataFunction callback,
                              bool refreshIfExpired);
    bool RefreshOAuth2Token(const OAuth2TokenSpec& spec, bool force);
    bool Logout();

    WebServicesManager(const WebServicesManager&) = delete;
    WebServicesManager& operator=(const WebServicesManager&) = delete;

private:
    WebServicesManager();
    virtual ~WebServicesManager();
};

}  // namespace WebServices

namespace WebServicesUI {

// The process-wide user-interface manager.
class QUANDREL_WEBSERVICES_API WebServicesUIManager {
public:
    // True when OAuth2 sign-in for tokens of that kind is available.
    static bool Initialize(const WebServices::OAuth2TokenSpec& spec);
    static bool Initialize();
    static bool IsInitialized();
    static bool Uninitialize();
    static WebServicesUIManager* GetInstance();

    // The interactive sign-in; returns when it is over.
    bool Login();

    WebServicesUIManager(const WebServicesUIManager&) = delete;
    WebServicesUIManager& operator=(const WebServicesUIManager&) = delete;

private:
    WebServicesUIManager();
    virtual ~WebServicesUIManager();
};

}  // namespace WebServicesUI

}  // namespace Quandrel
