// qelphone-dial: what the desktop runs for a tel: or callto: link. It turns
// each URL into the phone's argument form and becomes the phone installed
// beside it, which hands the dial over to a running phone or starts one.
#include "untDialURL.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string ProgramBesideMe()
{
    std::vector<char> vPath(PATH_MAX + 1, '\0');
    const ssize_t nLength = ::readlink("/proc/self/exe", vPath.data(), PATH_MAX);
    if (nLength <= 0)
        return {};
    std::string sPath(vPath.data(), static_cast<std::size_t>(nLength));
    const std::size_t nSlash = sPath.rfind('/');
    return nSlash == std::string::npos ? std::string() : sPath.substr(0, nSlash + 1) + "qelphone";
}

}  // namespace

int main(int argc, char *argv[])
{
    const std::string sProgram = ProgramBesideMe();
    if (sProgram.empty()) {
        std::fprintf(stderr, "qelphone-dial: cannot find the phone program\n");
        return 127;
    }
    std::vector<std::string> vArgs;
    for (int i = 1; i < argc; ++i)
        vArgs.push_back(DialArgumentOfURL(argv[i]));
    std::vector<char *> vArgv;
    vArgv.push_back(const_cast<char *>(sProgram.c_str()));
    for (std::string &sArg : vArgs)
        vArgv.push_back(sArg.data());
    vArgv.push_back(nullptr);
    ::execv(sProgram.c_str(), vArgv.data());
    std::perror("qelphone-dial");
    return 127;
}
