#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::fputs("vellumio-cli : aucune commande disponible pour le moment.\n", stderr);
    return 2;
}
