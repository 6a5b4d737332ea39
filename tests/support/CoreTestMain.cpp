#include <QCoreApplication>
#include <gtest/gtest.h>

// Core tests run without a GUI; a core application gives QtCore its event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
