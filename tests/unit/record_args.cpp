// Test helper: writes the arguments it was started with, one per line, to
// the file named by QEL_RECORD_ARGS_FILE (written to a temporary name and
// renamed, so a reader never sees half of it).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const char *pFile = std::getenv("QEL_RECORD_ARGS_FILE");
    if (pFile == nullptr)
        return 2;
    const std::string sTemp = std::string(pFile) + ".part";
    std::FILE *pOut = std::fopen(sTemp.c_str(), "wb");
    if (pOut == nullptr)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fprintf(pOut, "%s\n", argv[i]);
    std::fclose(pOut);
    return std::rename(sTemp.c_str(), pFile) == 0 ? 0 : 4;
}
