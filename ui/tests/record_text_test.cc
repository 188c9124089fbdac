/*
 * Checks that record text converts byte for byte to and from QString, and that designed labels and
 * message boxes show their text as plain text.
 */
#include "ui/record_text.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "testing/gui/gui_test.h"
#include "ui/designed_controls.h"
#include "ui/message_box.h"

namespace pellmark {
namespace {

// Each byte maps to exactly one character, so all 256 byte values come back unchanged.
TEST(RecordTextTest, OneCharacterForEachByteAndBackUnchanged) {
  EXPECT_EQ(FromRecordText("CAF\xC9"), QString::fromUtf8("CAF\u00C9"));
  EXPECT_EQ(FromRecordText("\x80\x8A\x9F"), QString::fromUtf8("\u20AC\u0160\u0178"));
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const QString text = FromRecordText(every_byte);
  EXPECT_EQ(text.size(), 256);
  EXPECT_EQ(ToRecordText(text), every_byte);
  // What the code page cannot write is one "?" for each character.
  EXPECT_EQ(ToRecordText(QString::fromUtf8("\u20AC \u2713 \U0001F600!")), "\x80 ? ?!");
}

class DesignedLabelTest : public testing::GuiTest {};

TEST_F(DesignedLabelTest, ShowsTextAsItStands) {
  QWidget parent;
  QLabel* label = AddValueLabel(&parent, "lblValue", {0, 0, 1000, 255});
  // Markup is set on purpose: PlainText means the tags show as typed rather than as bold text.
  label->setText("<b>OK</b>");
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(AddLabel(&parent, "lblCaption", "Total:", {0, 0, 1000, 255})->textFormat(), Qt::PlainText);
}

TEST_F(DesignedLabelTest, MessageBoxesShowTextAsItStands) {
  // A timer polls every 10 ms for the visible box, records its text format and closes it, so the
  // modal call returns.
  MessageBox::setTesting(false);  // the real box
  Qt::TextFormat format = Qt::AutoText;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
        format = box->textFormat();
        box->done(QMessageBox::Ok);
      }
    }
  });
  closer.start(10);
  MessageBox::information(nullptr, "Record", "<b>OK</b>");
  // Switched back before the check, so a failing expectation does not leave real boxes on for
  // later tests.
  MessageBox::setTesting(true);
  EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
}  // namespace pellmark
