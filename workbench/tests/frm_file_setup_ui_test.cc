// What the setup records show goes through the main window: the rebuilds'
// failure box and the Amex settings editor.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "amex/frm_amex_settle_setup.h"
#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"
#include "workbench/frm_file.h"

namespace pellmark {
namespace {

// Each test starts from a main window on an installed product folder, so the shared credit setup
// and its child setup objects already exist when the test body runs.
class FrmFileSetupUiTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(folder_.Install());
    window_ = std::make_unique<frmFile>(state_);
    window_->Form_Load();
    window_->show();
    // The test bodies call through gCreditSetup without checking it, so a missing object stops the
    // test here instead of crashing later.
    ASSERT_TRUE(state_.gCreditSetup);
  }
  // Counts open editors by visibility among the window's children, so an editor that was closed no
  // longer counts whether or not it is still a child.
  std::vector<frmAmexSettleSetup*> VisibleEditors() {
    std::vector<frmAmexSettleSetup*> out;
    for (auto* editor : window_->findChildren<frmAmexSettleSetup*>()) {
      if (editor->isVisible()) out.push_back(editor);
    }
    return out;
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<frmFile> window_;
};

TEST_F(FrmFileSetupUiTest, ARebuildFailureIsShownAsTheCriticalBox) {
  // One ExpectBox for each of the two rebuilds below, which are expected to fail in turn.
  ExpectBox();
  ExpectBox();
  EXPECT_TRUE(state_.gCreditSetup->CreateCreditFile().failed);
  EXPECT_TRUE(state_.gCreditSetup->TlrAmexDialSetup()->CreateAmexspltFile().failed);
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  // Both failures carry the same title, naming Config.mdb under the product folder, so one
  // expected title serves for every box.
  const QString title = QString::fromStdString("Could not find file '" + folder_.product_dir() + "Config.mdb'.");
  for (const auto& box : shown) {
    EXPECT_EQ(box.title, title);
    EXPECT_EQ(box.icon, MessageBox::Icon::Critical);
    EXPECT_EQ(box.buttons, MessageBox::Ok);
  }
  // The boxes come back in the order the rebuilds ran: Credit first, then Amexsplt.
  EXPECT_EQ(shown[0].text,
            "Error creating Credit file.  Please check the database and make sure all of your data is correct.");
  EXPECT_EQ(shown[1].text,
            "Error creating Amexsplt file.  Please check the database and make sure all of your data is correct.");
}

TEST_F(FrmFileSetupUiTest, ShowOpensTheAmexSettingsEditorModally) {
  std::shared_ptr<TlrAmexSettleSetup> settle = state_.gCreditSetup->TlrAmexSettleSetup();
  settle->setIndex(4);
  settle->setCanceled(true);
  bool checked = false;
  // A zero-delay timer fires only once an event loop runs, which here is the loop of the modal
  // editor inside Show, so these checks see the editor while it is open; checked proves the lambda
  // ran at all.
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<frmAmexSettleSetup*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ShowObject(), settle);
    EXPECT_EQ(editor->Index(), 4);
    // Show clears the Canceled flag that was set above before the editor appears.
    EXPECT_FALSE(settle->Canceled());
    checked = true;
    testing::Click(editor, "ExtendedCancel");
  });
  // Show(1) opens the editor modally and returns only after the Cancel click in the timer has
  // closed it.
  EXPECT_TRUE(settle->Show(1));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(settle->Canceled()) << "Cancel marks the object that showed the editor";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FrmFileSetupUiTest, ShowOpensOneModelessEditorAndHandsItTheLatestObject) {
  std::shared_ptr<TlrAmexSettleSetup> first = state_.gCreditSetup->TlrAmexSettleSetup();
  first->setIndex(1);
  // Show(0) returns at once and leaves a non-modal editor open.
  EXPECT_TRUE(first->Show(0));
  ASSERT_EQ(VisibleEditors().size(), 1u);
  frmAmexSettleSetup* editor = VisibleEditors()[0];
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // This object is built on its own rather than taken from gCreditSetup, and still reaches the
  // editor opened by the first one.
  auto second = std::make_shared<TlrAmexSettleSetup>(state_);
  second->setIndex(2);
  EXPECT_TRUE(second->Show(1));  // already open: nothing more happens
  ASSERT_EQ(VisibleEditors(), std::vector<frmAmexSettleSetup*>{editor});
  // The open editor is repointed at the latest caller's object and index instead of a second
  // editor being opened.
  EXPECT_EQ(editor->ShowObject(), second);
  EXPECT_EQ(editor->Index(), 2);

  // Once closed, the next Show opens a fresh one.
  testing::Click(editor, "ExtendedCancel");
  EXPECT_TRUE(VisibleEditors().empty());
  // After the close, a new Show gives the editor the object that called it, not the one it last
  // held.
  EXPECT_TRUE(first->Show(0));
  ASSERT_EQ(VisibleEditors().size(), 1u);
  EXPECT_EQ(VisibleEditors()[0]->ShowObject(), first);
}

}  // namespace
}  // namespace pellmark
