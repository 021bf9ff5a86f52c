// The main function of every window test program: one QApplication for the whole program, made
// before the first test and gone after the last, as a window program has it. The windows speak
// Japanese, their own language, whatever the caller's locale, unless the test's environment names
// a language itself (the language tests set KELM_LANGUAGE, empty or not).

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("KELM_LANGUAGE", "ja", /*overwrite=*/0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
