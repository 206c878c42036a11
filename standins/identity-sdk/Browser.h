#pragma once

#include <memory>
#include <string>
#include <vector>

// Opens the authorization URL in a browser: the system's (xdg-open off Windows, the shell's URL
// handler on Windows) or a configured command, started without a shell.
namespace standin {

class BrowserLaunch {
public:
    virtual ~BrowserLaunch() = default;
    // True once the started program has ended, with its exit status; false while it runs or
    // when the platform cannot tell (a shell handler, a program Wine starts on the Unix side).
    virtual bool Ended(int& status) = 0;
};

// command: the program and its arguments, each "{url}" replaced by the URL (the URL is added
// last when no argument holds "{url}"); empty for the system's browser. Null when nothing
// could be started; the reason is then in failure.
std::unique_ptr<BrowserLaunch> OpenBrowser(const std::vector<std::string>& command, const std::string& url,
                                           std::string& failure);

// The command's arguments with the URL put in.
std::vector<std::string> BrowserArguments(const std::vector<std::string>& command, const std::string& url);

}  // namespace standin
