#include "tests/vcm/Unit5.h"

#include <QPushButton>

#include "app/Style.h"

namespace condora {

TForm5::TForm5(const TestContext& context) : context_(context) {
  SetUpWindow(this, QStringLiteral("Condora - VCM"), 662, 638);
  Button5 = MakeButton(this, QStringLiteral("Quitter"), 536, 568, 75, 25);
  connect(Button5, &QPushButton::clicked, this, [this] { close(); });
}

TForm5::~TForm5() = default;

}  // namespace condora
