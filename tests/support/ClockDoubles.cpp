/*
 * Makes the temporary folder current, restoring the previous one on destruction.
 */
#include "ClockDoubles.h"

#include <QDir>

InFolder::InFolder() : old(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
}

InFolder::~InFolder()
{
    QDir::setCurrent(old);
}
