#include "tests/coordination/Voiture.h"

#include <QPushButton>

#include "app/Style.h"

namespace condora {

TForm2::TForm2(const TestContext& context) : context_(context) {
  SetUpWindow(this, QStringLiteral("Condora - Coordination"), 905, 356);
  Button5 = MakeButton(this, QStringLiteral("Quitter"), 792, 272, 79, 25);
  connect(Button5, &QPushButton::clicked, this, [this] { close(); });
}

TForm2::~TForm2() = default;

}  // namespace condora
