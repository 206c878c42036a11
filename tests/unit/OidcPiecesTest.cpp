// The pieces of the stand-in identity SDK's provider sign-in that read outside input: URLs and
// forms, the loopback redirect, key sets and ID tokens (signed with test-only keys), on both
// targets.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <string>

#include "AuthorizationRequest.h"
#include "Base64Url.h"
#include "Browser.h"
#include "IdToken.h"
#include "JsonReading.h"
#include "Scope.h"
#include "SignatureCheck.h"
#include "Url.h"
#include "support/SmallStack.h"
#include "support/TestEnvironment.h"

namespace tev {

namespace {

using standin::IdTokenCheck;
using standin::JwsAlgorithm;

// Serves both as the list of algorithms the fixture accepts and as the parameters of the algorithm
// tests, so an entry added here also needs a token of its lower-case name in the vectors file.
const std::vector<JwsAlgorithm> kEveryAlgorithm{
    JwsAlgorithm::kRs256, JwsAlgorithm::kRs384, JwsAlgorithm::kRs512, JwsAlgorithm::kPs256, JwsAlgorithm::kPs384,
    JwsAlgorithm::kPs512, JwsAlgorithm::kEs256, JwsAlgorithm::kEs384, JwsAlgorithm::kEs512, JwsAlgorithm::kEdDsa};

std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// An object whose member "a" holds arrays nested so that the whole is that deep.
std::string Nested(unsigned depth) {
    // The object is the first level and the arrays supply the others: Nested(3) is {"a":[[]]}. The
    // depth must be at least 1, because depth - 1 is unsigned and wraps at 0.
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// Every JSON text the stand-in reads goes through this reader: the provider's answers, the ID
// token's parts, the settings and the session files.
TEST(OidcJsonReading, ReadsOneObjectNoDeeperThanTheLimitWithAWholeByteOrderMarkOrNone) {
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    // The unclosed texts matter as much as the closed ones: a recursive reader would go down 100
    // 000 levels before it noticed the end. The byte order mark counts only as its three bytes
    // together, once, at the very start.
    const Case cases[] = {
        {"an object", "{\"a\": [1, {\"b\": null}]}", true},
        {"as deep as the limit", Nested(standin::kDeepestJson), true},
        {"one level deeper", Nested(standin::kDeepestJson + 1), false},
        {"100 000 levels", Nested(100000), false},
        {"100 000 levels, never closed", "{\"a\":" + std::string(100000, '['), false},
        {"100 000 objects, never closed", Repeated("{\"a\":", 100000), false},
        {"a whole byte order mark", "\xEF\xBB\xBF{}", true},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", false},
        {"its first two bytes", "\xEF\xBB{}", false},
        {"its first and last bytes", "\xEF\xBF{}", false},
        {"its second byte alone", "\xBB{}", false},
        {"its last byte alone", "\xBF{\"idsdk\":true}", false},
        {"a mark after white space", " \xEF\xBB\xBF{}", false},
        {"an array", "[]", false},
        {"a text", "\"{}\"", false},
        {"two objects", "{} {}", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document;
        // Starting as an object makes the last expectation meaningful: a refused text must leave
        // the document as something else, so that a caller can't take old content for a result.
        document.SetObject();
        EXPECT_EQ(standin::ParseJsonObject(c.text, document), c.read);
        EXPECT_EQ(document.IsObject(), c.read);
    }
}

TEST(OidcUrl, ParsesHttpAndHttpsAndPermitsPlainHttpOnlyOnThisMachine) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
        const char* path;
        bool permitted;
    };
    // Accepted URLs come back with the host in lower case, the brackets of an IPv6 address
    // removed, the scheme's default port filled in, an empty path made "/" and the fragment
    // dropped. Plain HTTP is permitted for localhost, ::1 and addresses in 127.x.x.x; the host
    // 127.0.0.1.example.com shows that a matching prefix is not enough.
    const Case cases[] = {
        {"https://Login.Example.com/realms/a?x=1#frag", true, "login.example.com", 443, "/realms/a?x=1", true},
        {"http://127.0.0.1:8080", true, "127.0.0.1", 8080, "/", true},
        {"http://[::1]:5/cb?q", true, "::1", 5, "/cb?q", true},
        {"http://localhost/", true, "localhost", 80, "/", true},
        {"http://127.1.2.3/", true, "127.1.2.3", 80, "/", true},
        {"http://login.example.com/", true, "login.example.com", 80, "/", false},
        {"http://127.0.0.1.example.com/", true, "127.0.0.1.example.com", 80, "/", false},
        {"http://128.0.0.1/", true, "128.0.0.1", 80, "/", false},
        {"https://user@login.example.com/", false, "", 0, "", false},
        {"ftp://login.example.com/", false, "", 0, "", false},
        {"https://login.example.com:0/", false, "", 0, "", false},
        {"https://login.example.com:65536/", false, "", 0, "", false},
        {"https://login.example.com:/", false, "", 0, "", false},
        {"https:///path", false, "", 0, "", false},
        {"https://exa mple.com/", false, "", 0, "", false},
        {"https://example.com/a b", false, "", 0, "", false},
        {"login.example.com", false, "", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        standin::Url url;
        EXPECT_EQ(standin::ParseUrl(c.text, url), c.valid);
        // Asked for the refused texts too, since the function takes the raw text and has to say no
        // to what does not parse.
        EXPECT_EQ(standin::IsPermittedEndpoint(c.text), c.permitted);
        // After a refusal the content of url is not looked at, so the remaining columns of those
        // rows have no meaning.
        if (!c.valid) continue;
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.pathAndQuery, c.path);
    }
}

TEST(OidcUrl, FormsRoundTripAndBrokenEscapesAreRefused) {
    // The values hold the form's own separators, = and &, and a two-byte UTF-8 character, which
    // would split or damage the fields if they were not escaped. The characters ~._- stay as they
    // are.
    const standin::FormFields fields{
        {"redirect_uri", "http://127.0.0.1:5/cb?a=b&c"}, {"scope", "openid data:read"}, {"x", "\xc3\xa9~._-"}};
    const std::string encoded = standin::EncodeForm(fields);
    EXPECT_EQ(encoded,
              "redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcb%3Fa%3Db%26c&scope=openid%20data%3Aread&x=%C3%A9~._-");
    standin::FormFields decoded;
    ASSERT_TRUE(standin::DecodeForm(encoded, decoded));
    EXPECT_EQ(decoded, fields);
    // Decoding accepts more than encoding writes: a plus sign is a space although EncodeForm
    // writes %20, the empty piece between two & is skipped, and a name without = gets an empty
    // value.
    ASSERT_TRUE(standin::DecodeForm("a=1+2&&b&c=%41", decoded));
    EXPECT_EQ(decoded, (standin::FormFields{{"a", "1 2"}, {"b", ""}, {"c", "A"}}));
    // An escape may be cut off after no digit or one digit, or hold a character that is not
    // hexadecimal, in a name as well as in a value. One such escape refuses the whole form.
    for (const char* broken : {"a=%", "a=%4", "a=%zz", "%g1=x"}) EXPECT_FALSE(standin::DecodeForm(broken, decoded));
}

TEST(OidcBase64Url, DecodesOnlyCanonicalUnpaddedText) {
    // The values 62, 63 and 60 are the bits 111110 111111 111100: two whole bytes, fb and ff, and
    // two bits left over that are zero.
    EXPECT_EQ(standin::Base64UrlDecode("-_8"), std::string("\xfb\xff"));
    EXPECT_EQ(standin::Base64UrlDecode("YWJj"), std::string("abc"));
    // Empty text is a valid encoding of no bytes, which callers can tell from a refusal because
    // that has no value at all.
    EXPECT_EQ(standin::Base64UrlDecode(""), std::string());
    // In turn: padding, a single character that can't fill a byte, the + and / of the ordinary
    // Base64 alphabet, white space, and leftover bits that are not zero. The last differs from
    // "-_8" only in those bits, so accepting it would give two texts for the same bytes.
    for (const char* invalid : {"YWJ=", "Y", "YW+j", "YW/j", "YW j", "-_9"}) {
        SCOPED_TRACE(invalid);
        EXPECT_FALSE(standin::Base64UrlDecode(invalid).has_value());
    }
}

TEST(OidcScopeAndBrowser, CombineScopesAndPutTheUrlIntoTheCommand) {
    // The first list keeps its order and the second adds only what is new, so openid is not
    // repeated.
    EXPECT_EQ(standin::CombineScopes("openid profile offline_access", "data:read openid"),
              "openid profile offline_access data:read");
    EXPECT_EQ(standin::CombineScopes("openid", ""), "openid");
    EXPECT_TRUE(standin::ScopeHas("openid offline_access", "offline_access"));
    // Scopes are compared as whole words; a substring search would find offline_access here.
    EXPECT_FALSE(standin::ScopeHas("openid offline_access_x", "offline_access"));
    // Without a {url} in the command the address is added as the last argument. Where {url}
    // occurs, each occurrence is replaced, even inside a longer argument, and nothing is added.
    EXPECT_EQ(standin::BrowserArguments({"firefox", "--new-window"}, "http://u?a&b"),
              (std::vector<std::string>{"firefox", "--new-window", "http://u?a&b"}));
    EXPECT_EQ(standin::BrowserArguments({"open", "--url={url}", "{url}"}, "U"),
              (std::vector<std::string>{"open", "--url=U", "U"}));
}

// Makes one authorization request per test and plays the browser's redirect against it as plain
// text, without a socket. Read uses the fixture's endpoints as they are at the time of the call,
// so a test may change them in between.
class OidcRedirect : public testing::Test {
protected:
    void SetUp() override {
        endpoints_.issuer = "https://issuer.example";
        // The endpoint already has a query, so the request's own fields must follow with & and not
        // with a second question mark.
        endpoints_.authorization = "https://issuer.example/auth?tenant=1";
        ASSERT_TRUE(standin::MakeAuthorizationRequest(endpoints_, "client-1", "openid offline_access",
                                                      "http://127.0.0.1:5000/callback", request_));
    }

    // Builds a complete request head, as a browser would send it. The path "/callback" has to
    // match the redirect address given in SetUp.
    standin::RedirectResult Read(const std::string& target, const std::string& method = "GET") const {
        return standin::ReadRedirect(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "/callback",
                                     request_, endpoints_);
    }

    standin::ProviderEndpoints endpoints_;
    standin::AuthorizationRequest request_;
};

TEST_F(OidcRedirect, TheRequestCarriesPkceAFreshStateAndNonceAndAsksConsentForOfflineAccess) {
    standin::FormFields query;
    const std::string prefix = "https://issuer.example/auth?tenant=1&";
    // Searching backwards from position 0 can only match at the start, which makes this a test for
    // the prefix.
    ASSERT_EQ(request_.url.rfind(prefix, 0), 0u);
    ASSERT_TRUE(standin::DecodeForm(request_.url.substr(prefix.size()), query));
    // Gives a value that no real field has when the name is absent, so that an absent field can be
    // told from an empty one in a failure message.
    auto field = [&](const std::string& name) {
        for (const auto& [key, value] : query)
            if (key == name) return value;
        return std::string("(missing)");
    };
    EXPECT_EQ(field("response_type"), "code");
    EXPECT_EQ(field("client_id"), "client-1");
    EXPECT_EQ(field("redirect_uri"), "http://127.0.0.1:5000/callback");
    EXPECT_EQ(field("code_challenge_method"), "S256");
    // The request shows only the hash of the verifier. The provider can later compare it with the
    // verifier sent along with the code, which must therefore be kept in the request object
    // unchanged.
    EXPECT_EQ(field("code_challenge"), standin::Base64UrlEncode(standin::Sha256(request_.codeVerifier)));
    EXPECT_EQ(field("state"), request_.state);
    EXPECT_EQ(field("nonce"), request_.nonce);
    EXPECT_EQ(field("prompt"), "consent");
    // 32 bytes are 256 bits and take 43 characters of unpadded Base64url; 43 is also the shortest
    // verifier that PKCE permits.
    EXPECT_EQ(request_.codeVerifier.size(), 43u);
    standin::AuthorizationRequest another;
    ASSERT_TRUE(standin::MakeAuthorizationRequest(endpoints_, "client-1", "openid", "http://127.0.0.1:1/c", another));
    EXPECT_NE(another.state, request_.state);
    EXPECT_NE(another.nonce, request_.nonce);
    EXPECT_NE(another.codeVerifier, request_.codeVerifier);
    // This second request asks for openid alone, and consent is demanded only together with
    // offline_access.
    EXPECT_EQ(another.url.find("prompt="), std::string::npos);
}

TEST_F(OidcRedirect, TakesOnlyThisSignInsAnswer) {
    using Kind = standin::RedirectResult::Kind;
    const std::string state = "state=" + request_.state;
    struct Case {
        std::string target;
        std::string method;
        Kind kind;
        std::int32_t code;
        const char* status;
    };
    // The order of the decisions shows in the kinds. Another method or path is kOther, whatever
    // the state says. A state that is absent, different or unreadable is kForeign with 1016, even
    // beside a code. Only with the right state does an answer become a code or a kFailure: 1014
    // for access_denied, 1015 for other errors, a wrong iss or no code at all.
    const Case cases[] = {
        {"/favicon.ico", "GET", Kind::kOther, 0, "404"},
        {"/callback?code=c&" + state, "POST", Kind::kOther, 0, "404"},
        {"/callbackx?code=c&" + state, "GET", Kind::kOther, 0, "404"},
        {"/callback?code=c&" + state, "GET", Kind::kCode, 0, "200"},
        {"/callback?code=c&" + state + "&iss=https%3A%2F%2Fissuer.example", "GET", Kind::kCode, 0, "200"},
        {"/callback?code=c&state=other", "GET", Kind::kForeign, 1016, "400"},
        {"/callback?code=c", "GET", Kind::kForeign, 1016, "400"},
        {"/callback?code=c&" + state + "x", "GET", Kind::kForeign, 1016, "400"},
        {"/callback?error=access_denied&" + state, "GET", Kind::kFailure, 1014, "200"},
        {"/callback?error=invalid_scope&" + state, "GET", Kind::kFailure, 1015, "200"},
        {"/callback?code=c&" + state + "&iss=https%3A%2F%2Fevil.example", "GET", Kind::kFailure, 1015, "400"},
        {"/callback?" + state, "GET", Kind::kFailure, 1015, "400"},
        {"/callback?code=%zz&" + state, "GET", Kind::kForeign, 1016, "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const standin::RedirectResult result = Read(c.target, c.method);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u);
        // The other kinds carry no failure, so the 0 in their rows is not compared.
        if (c.kind == Kind::kFailure || c.kind == Kind::kForeign) {
            EXPECT_EQ(result.failure.code, c.code);
        }
        if (c.kind == Kind::kCode) {
            EXPECT_EQ(result.code, "c");
        }
        // The page sent back to the browser must not repeat the state, whichever way the redirect
        // was judged.
        EXPECT_EQ(result.answer.find(request_.state), std::string::npos);
    }
    // An error code that is no OAuth error code does not reach the log line.
    EXPECT_EQ(Read("/callback?error=%22%0Aforged&" + state).failure.text,
              "the provider refused the authorization (no error code)");
    // A provider that says it names itself must do so.
    endpoints_.issuerInRedirect = true;
    // The same target was accepted in the table above, where iss was optional. With the flag set,
    // its absence alone turns the answer into a failure.
    EXPECT_EQ(Read("/callback?code=c&" + state).failure.code, 1015);
}

// Holds tokens, keys and expectations read from one file, including the time they are judged at,
// so results do not depend on the day the tests run.
class OidcIdToken : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, which is why the tests can use
    // vectors_ and keys_ without looking at them first.
    void SetUp() override {
        std::ifstream in(testing_support::TestProgramFolder() / "fixtures" / "oidc" / "id-token-vectors.json");
        vectors_.Parse(std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        ASSERT_TRUE(vectors_.IsObject());
        ASSERT_TRUE(standin::ParseKeySet(vectors_["keys"], keys_));
        // ParseKeySet leaves out keys it can't use instead of failing, so a lost key would
        // otherwise show up only later, as a puzzling kKey result.
        ASSERT_EQ(keys_.size(), 6u);
        expected_.issuer = vectors_["expected"]["issuer"].GetString();
        expected_.clientId = vectors_["expected"]["client_id"].GetString();
        expected_.nonce = vectors_["expected"]["nonce"].GetString();
        expected_.algorithms = kEveryAlgorithm;
        expected_.nowSeconds = vectors_["expected"]["now"].GetInt64();
        expected_.skewSeconds = 60;
    }

    // The name must exist in the file, because RapidJSON asserts on a member that is not there.
    std::string TokenNamed(const char* name) const { return vectors_["tokens"][name].GetString(); }

    // Returns the verdict alone; the claims that validation fills in are thrown away.
    IdTokenCheck Check(const std::string& token, const standin::IdTokenExpectations& expected) const {
        rapidjson::Document claims;
        return standin::ValidateIdToken(token, keys_, expected, claims);
    }

    rapidjson::Document vectors_;
    std::vector<standin::PublicKey> keys_;
    standin::IdTokenExpectations expected_;
};

TEST_F(OidcIdToken, EachCheckFindsItsFault) {
    const std::string rs = TokenNamed("rs256");
    const std::string es = TokenNamed("es256");
    // Works on a copy of the fixture's expectations, so a change made for one row can't leak into
    // the next.
    auto with = [&](auto change) {
        standin::IdTokenExpectations changed = expected_;
        change(changed);
        return changed;
    };
    // The header is cut off without its dot and rest begins with that dot, so a new header can be
    // put in front of the old claims and signature.
    const std::string header = rs.substr(0, rs.find('.'));
    const std::string rest = rs.substr(rs.find('.'));
    struct Case {
        const char* name;
        std::string token;
        standin::IdTokenExpectations expected;
        // The first fault found, which also fixes the order of the checks where a token has
        // several.
        IdTokenCheck check;
    };
    // Each row departs from a good token in one respect. With 60 seconds of skew the token passes
    // at 1700000659 and is expired at 1700000661, so it ends at about 1700000600. The largest
    // expiry must not wrap round when the skew is applied, or it would look expired. "Claims
    // changed" sets the fifth character to A, which makes the fourth byte a control character: the
    // claims no longer parse, and that is reported ahead of the signature. "alg none" keeps the
    // last dot, so it still has three parts.
    const Case cases[] = {
        {"RS256", rs, expected_, IdTokenCheck::kValid},
        {"ES256", es, expected_, IdTokenCheck::kValid},
        {"a list of this audience", TokenNamed("audience_list"), expected_, IdTokenCheck::kValid},
        {"another audience too", TokenNamed("other_audience_too"), expected_, IdTokenCheck::kAudience},
        {"issued to another client", TokenNamed("issued_to_another"), expected_, IdTokenCheck::kAudience},
        {"issued to this client", TokenNamed("issued_to_this"), expected_, IdTokenCheck::kValid},
        {"valid only later", TokenNamed("not_before_later"), expected_, IdTokenCheck::kNotYetValid},
        {"valid only later, within the skew", TokenNamed("not_before_within_skew"), expected_, IdTokenCheck::kValid},
        {"a validity start that is no number", TokenNamed("not_before_no_number"), expected_,
         IdTokenCheck::kNotYetValid},
        {"the latest expiry there is", TokenNamed("expires_at_largest"), expected_, IdTokenCheck::kValid},
        {"the latest expiry there is, checked at the earliest moment", TokenNamed("expires_at_largest"),
         with([](auto& e) { e.nowSeconds = 0; }), IdTokenCheck::kIssuedLater},
        {"another client", rs, with([](auto& e) { e.clientId = "client-2"; }), IdTokenCheck::kAudience},
        {"another issuer", es, with([](auto& e) { e.issuer = "https://issuer.example/"; }), IdTokenCheck::kIssuer},
        {"another nonce", rs, with([](auto& e) { e.nonce = "nonce-2"; }), IdTokenCheck::kNonce},
        {"expired beyond the skew", rs, with([](auto& e) { e.nowSeconds = 1700000661; }), IdTokenCheck::kExpired},
        {"expired within the skew", rs, with([](auto& e) { e.nowSeconds = 1700000659; }), IdTokenCheck::kValid},
        {"issued later", es, with([](auto& e) { e.nowSeconds = 1699999900; }), IdTokenCheck::kIssuedLater},
        {"no subject", TokenNamed("no_subject"), expected_, IdTokenCheck::kSubject},
        {"an unknown key", TokenNamed("unknown_kid"), expected_, IdTokenCheck::kKey},
        {"a key of another type", TokenNamed("rs_header_on_ec_key"), expected_, IdTokenCheck::kKey},
        {"a stranger's signature", TokenNamed("stranger_signed"), expected_, IdTokenCheck::kSignature},
        {"claims changed", rs.substr(0, rs.find('.') + 5) + "A" + rs.substr(rs.find('.') + 6), expected_,
         IdTokenCheck::kMalformed},
        {"another token's signature",
         TokenNamed("audience_list").substr(0, TokenNamed("audience_list").rfind('.')) + rs.substr(rs.rfind('.')),
         expected_, IdTokenCheck::kSignature},
        {"alg none", standin::Base64UrlEncode("{\"alg\":\"none\"}") + rest.substr(0, rest.rfind('.') + 1), expected_,
         IdTokenCheck::kAlgorithm},
        {"HS256", standin::Base64UrlEncode("{\"alg\":\"HS256\",\"kid\":\"rsa-1\"}") + rest, expected_,
         IdTokenCheck::kAlgorithm},
        {"an algorithm the provider does not list", TokenNamed("ps256"), with([](auto& e) {
             // PS256 is in the fixture's full list; leaving it out here is enough for a refusal,
             // whatever the key and signature are.
             e.algorithms = {JwsAlgorithm::kRs256, JwsAlgorithm::kEs256};
         }),
         IdTokenCheck::kAlgorithm},
        {"an algorithm the key is not for", TokenNamed("ps256_on_rs256_key"), expected_, IdTokenCheck::kKey},
        {"a header nested too deep", standin::Base64UrlEncode(Nested(standin::kDeepestJson + 1)) + rest, expected_,
         IdTokenCheck::kMalformed},
        // Within the size limit, and deeper than a recursive parser gets on a small stack.
        {"claims nested 11 000 deep",
         header + "." + standin::Base64UrlEncode("{\"a\":" + std::string(11000, '[')) + rs.substr(rs.rfind('.')),
         expected_, IdTokenCheck::kMalformed},
        {"a critical header", standin::Base64UrlEncode("{\"alg\":\"RS256\",\"kid\":\"rsa-1\",\"crit\":[\"x\"]}") + rest,
         expected_, IdTokenCheck::kAlgorithm},
        {"two parts", header + ".e30", expected_, IdTokenCheck::kMalformed},
        {"four parts", rs + ".x", expected_, IdTokenCheck::kMalformed},
        {"not Base64url", "@" + rs, expected_, IdTokenCheck::kMalformed},
        {"huge", std::string(20000, 'a') + ".b.c", expected_, IdTokenCheck::kMalformed},
        {"empty", "", expected_, IdTokenCheck::kMalformed},
    };
    // On a thread with a small stack, as a host's or the sign-in's own may have.
    const std::string started = testing_support::RunOnSmallStack(256 * 1024, [&] {
        for (const Case& c : cases) {
            // GoogleTest keeps traces per thread, so the trace has to be set inside the function
            // that runs on the small stack.
            SCOPED_TRACE(c.name);
            // The text after << is evaluated only on a mismatch, when the token is validated a
            // second time to describe the result.
            EXPECT_EQ(Check(c.token, c.expected), c.check) << standin::DescribeIdTokenCheck(Check(c.token, c.expected));
        }
    });
    // An empty text means the thread did run. Without this line, a thread that never started would
    // leave every case unchecked and the test green.
    EXPECT_EQ(started, "");
}

// Each algorithm a provider may list, with a key of its kind; refused where the platform's
// cryptography lacks it.
class OidcIdTokenAlgorithm : public OidcIdToken, public testing::WithParamInterface<JwsAlgorithm> {};

TEST_P(OidcIdTokenAlgorithm, VerifiesWhereThePlatformChecksIt) {
    std::string name = standin::FactsOf(GetParam()).name;
    // Turns a name such as RS256 into the token's name rs256. The inner cast is needed because
    // tolower is undefined for negative character values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string token = TokenNamed(name.c_str());
    if (!standin::PlatformVerifies(GetParam())) {
        // Comes before the skip because GTEST_SKIP returns from the test; a platform without the
        // algorithm must refuse the token, not let it pass unchecked.
        EXPECT_EQ(Check(token, expected_), IdTokenCheck::kAlgorithm);
        GTEST_SKIP() << "this platform's cryptography has no " << standin::FactsOf(GetParam()).name
                     << " (CNG has no Ed25519 signatures, Wine's bcrypt no P-521): such tokens are refused";
    }
    EXPECT_EQ(Check(token, expected_), IdTokenCheck::kValid);
    std::string changed = token;
    // Swaps to B if the character is already A, so the text always changes. It is the signature's
    // second character, whose six bits all belong to the signature; the last one may hold leftover
    // bits, and changing those could make the text malformed instead.
    changed[changed.rfind('.') + 2] = changed[changed.rfind('.') + 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(Check(changed, expected_), IdTokenCheck::kSignature);
}

// The algorithm's name becomes part of the test's name, so it may contain only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Algorithms, OidcIdTokenAlgorithm, testing::ValuesIn(kEveryAlgorithm),
                         [](const testing::TestParamInfo<JwsAlgorithm>& test) {
                             return std::string(standin::FactsOf(test.param).name);
                         });

TEST_F(OidcIdToken, KeySetsKeepOnlyUsableSigningKeys) {
    rapidjson::Document set;
    // Every entry is unusable in its own way: a modulus of three bytes, coordinates of one byte,
    // an unsupported curve, a key agreement key, a symmetric key, broken Base64url, and entries
    // that are no objects. They are passed over one by one, so the set itself is still accepted,
    // but empty.
    set.Parse(R"({"keys": [
        {"kty": "RSA", "n": "AQAB", "e": "AQAB", "kid": "short"},
        {"kty": "EC", "crv": "P-384", "x": "AA", "y": "AA", "kid": "p384"},
        {"kty": "EC", "crv": "P-256K", "x": "AA", "y": "AA", "kid": "k256"},
        {"kty": "OKP", "crv": "X25519", "x": "3p7bfXt9wbTTW2HC7OQ1Nz-DQ8hbeGdNrfx-FG-IK08", "kid": "x25519"},
        {"kty": "oct", "k": "c2VjcmV0", "kid": "hmac"},
        {"kty": "EC", "crv": "P-256", "x": "not base64url!", "y": "AA"},
        "not a key", 7]})");
    std::vector<standin::PublicKey> keys;
    ASSERT_TRUE(standin::ParseKeySet(set, keys));
    EXPECT_TRUE(keys.empty());
    // An encryption key of a usable type is no signing key.
    rapidjson::Document withEncryption;
    // A deep copy into the new document's own allocator, so that the edit below does not reach the
    // fixture's vectors.
    withEncryption.CopyFrom(vectors_["keys"], withEncryption.GetAllocator());
    withEncryption["keys"][1]["use"].SetString("enc");
    ASSERT_TRUE(standin::ParseKeySet(withEncryption, keys));
    // One less than the six keys SetUp counted: only the key now marked "enc" is dropped.
    EXPECT_EQ(keys.size(), 5u);
    rapidjson::Document notASet;
    notASet.Parse(R"({"keys": {}})");
    // Unlike a bad entry, a "keys" member that is no array refuses the whole set.
    EXPECT_FALSE(standin::ParseKeySet(notASet, keys));
}

}  // namespace

}  // namespace tev
