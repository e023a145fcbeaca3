// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/Station.h"

#include "app/ExaminerCommands.h"
#include "app/Main.h"
#include "app/StationLink.h"
#include "link/Messages.h"
#include "platform/Platform.h"
#include "results/Unit7.h"
#include "settings/Parametres.h"
#include "tests/chronoscope/Chronoscope.h"
#include "tests/coordination/Voiture.h"
#include "tests/lahy/Unit6.h"
#include "tests/vcm/Unit5.h"

namespace condora {

// Builds the windows and joins them through callbacks, then starts the station and resets it
// between candidates. The main window comes first, because it owns the examiner link that the test
// context and the callbacks use. Text from the link goes through the main window's command handler
// to RunExaminerCommand, which acts on the station itself. The callbacks hold this station's
// address, so it must stay in place while its windows live.
Station::Station(Platform& platform, const StationOptions& options, const AdminCode& adminCode)
    : platform_(platform), options_(options) {
  const auto created = [this](QWidget* window) { created_.push_back(window); };
  form1_ = std::make_unique<TForm1>(platform, adminCode);
  created(form1_.get());
  form1_->ServerSocket.SetAllowedAddresses(options_.examinerAllow);
  context_ = std::make_unique<TestContext>(
      TestContext{platform, form1_->ServerSocket, results_, [this] { form1_->EnableResults(); }});
  form2_ = std::make_unique<TForm2>(*context_);
  created(form2_.get());
  form4_ = std::make_unique<TForm4>(*context_);
  created(form4_.get());
  form5_ = std::make_unique<TForm5>(*context_);
  created(form5_.get());
  form3_ = std::make_unique<TForm3>(platform, options_.settingsPath, *form1_);
  created(form3_.get());
  form6_ = std::make_unique<TForm6>(*context_);
  created(form6_.get());
  // The flag is read when the results window asks, not now.
  form7_ = std::make_unique<TForm7>(platform, results_, [this] { return form5_->VCMTaken; });
  created(form7_.get());
  form4_->SetNoSoundNotice([this] {
    ExaminerLink& link = form1_->ServerSocket;
    // Only the connection recorded by TellState gets the notice; a console that connected since
    // then must ask first.
    if (link.ConsoleConnected() && link.ConnectionSerial() == noticeSerial_) {
      link.SendToExaminer(NoSoundMessage());
    }
  });
  form1_->SetCommandHandler([this](const QByteArray& text) {
    if (const auto command = MatchCommand(text)) {
      RunExaminerCommand(*this, *command);
    }
  });
  form3_->SetExaminerLinkControl({
      .status = [this] { return LinkStatusText(form1_->ServerSocket, options_); },
      .keyFile = [this] { return options_.examinerKeyFile; },
      .useKeyFile =
          [this, storePath = adminCode.storePath()](const QString& keyFile) {
            // An empty answer means success, and only then is the new name recorded here.
            QString why = UseLinkKeyFile(form1_->ServerSocket, options_, storePath, keyFile);
            if (why.isEmpty()) {
              options_.examinerKeyFile = keyFile;
            }
            return why;
          },
  });
  // Follows the fields of TForm1::Windows, not the order of creation. They share one pointer type,
  // so a swap would compile and open the wrong window.
  form1_->SetWindows(
      {form2_.get(), form3_.get(), form4_.get(), form5_.get(), form6_.get(), form7_.get()});
}

Station::~Station() = default;

void Station::NewCandidate() {
  // A run under way is the previous candidate's: it ends here, unscored,
  // before its end could reach the cleared record.
  form2_->AbandonRun();
  form4_->AbandonRun();
  form5_->AbandonRun();
  form6_->AbandonRun();
  results_ = CandidateResults();
  form5_->ForgetTaken();
  form7_->Clear();
  form6_->ClearTrace();
  TellState();
}

void Station::TellState() {
  ExaminerLink& link = form1_->ServerSocket;
  noticeSerial_ = link.ConnectionSerial();
  if (!platform_.HasAudioOutput()) {
    link.SendToExaminer(NoSoundMessage());
  }
}

bool Station::Start(QString* error) {
  // Without the link option nothing here can fail. When listening fails, no window is shown.
  if (options_.examinerLink && !form1_->ServerSocket.Listen(options_.examinerPort, error)) {
    return false;
  }
  form3_->ShowLinkStatus();
  form1_->ShowWindow();
  return true;
}

}  // namespace condora
