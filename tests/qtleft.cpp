// Stands in for the program in the command-line test: makes the application object the
// program makes and prints what Qt left of its command line, one argument a line.

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", argv[i]);
    return 0;
}
