#include "CliOutput.h"

#include <QJsonDocument>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int)
{
    g_interrupted = 1;
}

} // namespace

void cliOut(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void cliErr(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

void cliOutJson(const QJsonObject& object)
{
    cliOut(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

CliFailure cliUsage(const QString& text)
{
    return CliFailure(CliUsage, text + QStringLiteral("\nTry \"morvane-cli --help\"."));
}

bool cliInterrupted()
{
    return g_interrupted != 0;
}

void installCliInterrupt()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}
