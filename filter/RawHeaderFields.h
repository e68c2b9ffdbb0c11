#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Field values read from raw header lines as the server sent them, never decoded: what a
// message is known by (its Message-ID) and what proves a header copy genuine must be
// compared byte for byte.
namespace filter {

// The value of the first field `name` (letter case ignored) among raw header lines, its
// folded continuation lines joined by one blank, trimmed; empty when there is none. Reading
// stops at the empty line that ends the header.
QByteArray rawFieldValue(const QList<QByteArray> &lines, QByteArrayView name);
// The values of every field `name`, in order, read the same way.
QList<QByteArray> rawFieldValues(const QList<QByteArray> &lines, QByteArrayView name);

} // namespace filter
