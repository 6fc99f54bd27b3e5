// A device action that runs on the user-interface thread from start to end:
// the configuration actions and the record editor. Start: the memo is
// cleared, then the line is taken. End: keep-alive off, line given back.
#pragma once

#include <memory>

#include "core/link/ActionHost.h"
#include "core/link/LineOwner.h"
#include "core/link/SerialPort.h"

namespace tovral {

class ModalActionScope {
 public:
  ModalActionScope(ActionHost& host, LineUse use);
  ~ModalActionScope();
  ModalActionScope(const ModalActionScope&) = delete;
  ModalActionScope& operator=(const ModalActionScope&) = delete;

  // False when the line could not be taken; the action then does nothing more.
  bool opened() const { return port_ != nullptr; }
  SerialPort& port() { return *port_; }
  const std::shared_ptr<SerialPort>& sharedPort() const { return port_; }

 private:
  ActionHost& host_;
  LineUse use_;
  std::shared_ptr<SerialPort> port_;
};

// After a failed read batch: "Communication fault!" and "Ignore?" on two
// lines, caption "Error", OK and Cancel. True when the user chose OK.
bool askIgnoreReadFault();

// A device dialog closing with OK: "Save?", caption "QUESTION", Yes and No.
// True when the user chose Yes.
bool askSaveQuestion();

inline constexpr const char* kCommunicationFault = "Communication fault!";

}  // namespace tovral
