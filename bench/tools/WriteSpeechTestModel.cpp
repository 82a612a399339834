// Writes the generated speech model of the tests (the base model's layout and
// cost, random weights) to the given path, for scripts that run the built app
// where no model can be downloaded.
#include "support/WhisperTestModel.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-speech-test-model PATH\n");
        return 2;
    }
    return writeWhisperTestModel(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
