#pragma once
#include <optional>

#include "Forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// A number as the planning values are typed: "." as decimal separator, no grouping, an optional sign and
// exponent, blanks around it allowed.
std::optional<double> planningNumber(const QString& text);
// The shortest text that reads back as `value`, without an exponent: "12.5", "100000".
QString planningText(double value);

// The planning values that go into the head of the cash-flow data file, taken for one export run.
class TUitvoerOpstelForm : public vt::Form {
    Q_OBJECT
public:
    explicit TUitvoerOpstelForm(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* FirmaNaamEdit = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* MaandCombo = nullptr;
    QLabel* Label3 = nullptr;
    QSpinBox* JaarUpDown = nullptr;  // the year box and its arrows in one
    QLabel* Label4 = nullptr;
    QLineEdit* OntvangEdit = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* BetaalEdit = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* LimietEdit = nullptr;
    QPushButton* OKButton = nullptr;

    void OKButtonClick();
};
