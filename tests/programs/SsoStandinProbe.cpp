// A second process for the SSO services stand-in's tests: serves requests through the adapter
// as the handler does, over and over, so that a test can kill it in the middle of a write.
//   sso-standin-probe FOLDER ROUNDS OPERATION JSON [OPERATION JSON]...
// FOLDER is the support-file search path (the folder of SSOClient.config). OPERATION is
// GetUserID or Login. Exit 0 when every request ran, 2 for a usage error.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Logger.h"
#include "json/JsonValue.h"
#include "sso/SsoServicesAdapter.h"
#include "sso/SsoServicesLibrary.h"
#include "util/Text.h"

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) return 2;
    const std::u16string folder = tev::Utf8ToUtf16(argv[1]);
    const int rounds = std::atoi(argv[2]);
    tev::SsoServicesAdapter adapter(tev::SsoServicesLibrary::BesideThisLibrary(), folder);
    for (int round = 0; round < rounds; ++round) {
        for (int next = 3; next < argc; next += 2) {
            tev::JsonValue answer;
            if (!answer.Parse(argv[next + 1])) return 2;
            if (std::strcmp(argv[next], "Login") == 0)
                adapter.Login(answer);
            else
                adapter.GetUserID(answer);
            adapter.ReleaseWebServicesUI();
        }
    }
    return 0;
}
