// Terminal mode: the worker thread that owns the port while the terminal is on.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <string>

#include "link/ActionHost.h"

namespace tovral {

class TTermThread;
// The running terminal, or null.
extern TTermThread* TermThread;

// Opens the port at 9600 bit/s and starts the terminal thread, which types
// what it receives into memo. False when the port could not be opened.
bool startTerminal(ActionHost& host, QPlainTextEdit* memo, QStringList* memoBuffer);
// Signals the thread to stop and waits for it while serving its display calls.
void stopTerminal();
// Hands a command text to the running terminal; it is sent exactly as given.
void sendTerminalCommand(const std::string& text);

}  // namespace tovral
