#pragma once

#include "app/StationWindow.h"
#include "app/TestContext.h"

class QPushButton;

namespace condora {

// The "Condora - VCM" window.
class TForm5 : public StationWindow {
 public:
  explicit TForm5(const TestContext& context);
  ~TForm5() override;

  QPushButton* Button5;  // "Quitter"
  // Set once a test started with "Demarrer test" has run for 15 s; read by
  // the results window.
  bool VCMTaken = false;

 private:
  TestContext context_;
};

}  // namespace condora
