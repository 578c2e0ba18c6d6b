#pragma once

#include "ui/dialogs/editing_dialog.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QSlider;

// "Redimensionner le document": the new pixel size of a page, typed in pixels or in percent of
// the current size, with or without keeping the proportion, or picked with the preset slider.
class ResizeDialog : public EditingDialog
{
    Q_OBJECT
public:
    static constexpr int UnitPixel = 17;
    static constexpr int UnitPercent = 19;

    explicit ResizeDialog(QWidget *parent = nullptr);

    // Starts from the document's current height and width in pixels.
    void initialise(int height, int width);

    int resultHeight() const { return m_resultHeight; }
    int resultWidth() const { return m_resultWidth; }

    // Percentage of a slider step (1 → 10 … 6 → 500; any other step 100).
    static int slidePercent(int step);

    QComboBox *unitBox() const { return m_unit; }
    QDoubleSpinBox *widthEdit() const { return m_width; }
    QDoubleSpinBox *heightEdit() const { return m_height; }
    QLabel *widthCoefficient() const { return m_widthCoeff; }
    QLabel *heightCoefficient() const { return m_heightCoeff; }
    QCheckBox *keepProportion() const { return m_keep; }
    QSlider *slider() const { return m_slider; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setPixelMode(QDoubleSpinBox *edit, int value);
    void setPercentMode(QDoubleSpinBox *edit, double value);
    int unitCode() const;
    void computeAll();
    void computeOne(QDoubleSpinBox *request, int start, QLabel *label, int &result);
    void dimensionChanged(bool widthChanged);
    void unitChanged();
    void sliderChanged(int step);
    void checkValidity(bool &valid);
    void validate();

    QComboBox *m_unit;
    QDoubleSpinBox *m_width;
    QDoubleSpinBox *m_height;
    QDoubleSpinBox *m_oriWidth;
    QDoubleSpinBox *m_oriHeight;
    QLabel *m_widthCoeff;
    QLabel *m_heightCoeff;
    QCheckBox *m_keep;
    QSlider *m_slider;
    int m_startHeight = 0;
    int m_startWidth = 0;
    int m_resultHeight = -1;
    int m_resultWidth = -1;
    bool m_inChange = false;
    bool m_loading = true;
};

struct TResizeDimensions {
    int height = 0;
    int width = 0;
};

// Shows the resize dialog for a page of `height` x `width` pixels; nothing when cancelled.
std::optional<TResizeDimensions> AskResizeDimensions(QWidget *parent, int height, int width);
