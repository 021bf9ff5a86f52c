// The main function of every window test program: one QApplication for the whole program, made
// before the first test and gone after the last, as a window program has it.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
