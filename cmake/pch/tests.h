// Precompiled for every test program: GoogleTest and the Qt headers the tests share. Qt Test's
// own headers stay out (see the tests host in Sorvex.cmake).
#pragma once

#include "widgets.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>
