// A protocol menu as a screen object, for the shell and its tests.
#pragma once

#include <string>

#include "config/config_file.h"
#include "kit/key_table.h"
#include "kit/modal.h"
#include "kit/screen_kit.h"
#include "shell/shell.h"

namespace tarv::shell {

class ProtocolMenu : public Modal {
 public:
  ProtocolMenu(ShellProgram& program, TransferDirection direction);

  void Draw() const override;
  Outcome OnKey(Key key) override;
  void Refresh() override;
  const KeyTable* Keys() const override { return &keys_; }

  int selected() const { return list_.selected(); }
  int count() const { return list_.count(); }

 private:
  bool download() const { return direction_ == TransferDirection::kDownload; }
  enum class Action { kLetter, kMove, kLaunch, kRevise, kClose };
  KeyTable MakeKeys() const;
  std::string ShownName(int k) const;
  void DrawLine(int k);
  Outcome Launch();
  Outcome ReviseCommandLine();

  ShellProgram& program_;
  TransferDirection direction_;
  ProtocolTable& table_;
  const MenuColors& colours_;
  bool empty_ = false;  // a count below 1: one line that launches nothing
  HighlightedList list_;
  KeyTable keys_;  // after list_: the letters go as far as its lines
};

}  // namespace tarv::shell
