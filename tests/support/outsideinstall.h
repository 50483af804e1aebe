#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QString>

// A whole install through the real executable (its demo build), driven from outside as a user would: the
// row's folders, its waits, and presses on the installer's windows.
namespace OutsideInstall {

// What is left of a row's time, in milliseconds.
int remaining(const QDeadlineTimer &deadline);
// A step's own deadline, within what is left of the row's.
QDeadlineTimer step(const QDeadlineTimer &row, int stepMs);

// Presses the button drawn in the product colour over at least 200x24 pixels in a shown window of the
// demo installer (started under the file name `windowClass`; see tests/programs/pressbutton); false when
// none showed before the deadline.
bool pressButton(const QString &colour, const QDeadlineTimer &deadline, const QString &windowClass = QString());

// Writes a script its owner may run.
bool writeScript(const QString &path, const QByteArray &text);

// The folders of a row under `dir`: an earlier installation of the product on PATH, which gives the install
// folder (so that the install stays in the row's folder whoever runs it: /opt would be chosen for root), and
// a browser that records the pages it is asked to open in "browser.txt". Returns `env` with both on PATH
// and an English locale, or an empty environment when the folders could not be made.
QProcessEnvironment prepareRow(const QDir &dir, QProcessEnvironment env);

} // namespace OutsideInstall
