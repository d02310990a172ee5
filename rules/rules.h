#pragma once

#include "layout/subtext.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>

class QLabel;
class QMouseEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class QWheelEvent;
namespace Ui {
class Rules;
}

/// The rule editor: renders a page of the first listed file (file/file, file/page in the settings),
/// lays a clickable frame over every text item of it, and saves the item the user takes as a named
/// rule. Made once by the main window, which calls setIniImage() before every exec().
class Rules : public QDialog
{
    Q_OBJECT

public:
    explicit Rules(QWidget *parent = nullptr);
    ~Rules() override;

    /// Shows the current page image at the zoom factor and asks for the page's layout, whose reply
    /// draws the frames. Without an image the page area shows no page and no frames.
    void setframeImage();

    float zoomFactor() const { return zoom; }
    /// The item of the frame clicked last; what "Save Rule As" stores.
    Subtext chosenItem() const { return chosen; }

public slots:
    /// Reads the reply of the latest layout request and draws its frames; older replies are dropped.
    void gethtmlinfo();
    /// Replaces the layout lines and text items by those of a page's whole layout text.
    void getTextPosition(const QString &sxml);
    Subtext getSubtextInfo(const QString &sRow);
    int getpos(const QString &sPos, const QString &sRow);
    QString gettext(const QString &sRow);
    /// One flat frame per text item, scaled by the zoom factor, in item order (later ones on top).
    void drawlabels();
    /// Enlarges by 1.25, unless the scaled image would pass rulelogic::maxScaledSide.
    void setZoomout();
    /// Shrinks by 0.8, unless the scaled image would be empty.
    void setZoomin();
    /// Called by a frame's clicked(): takes that frame's item, shows its position and "Make it be the rule".
    void textmessagebox();
    /// Writes the chosen item into "Rule Content" and enables saving.
    void addtorules();
    /// Renders `page` of `pdffile` under the output name `pngfile`, waiting at most 30000 ms. The
    /// files of the previous render are removed first, so a failed render leaves none behind.
    void generatePNGfile(const QString &pdffile, int page, const QString &pngfile);
    /// Prepares an opening: the no-page state when file/page is below 1, else page 1 rendered and shown.
    void setIniImage();
    /// Renders and shows the page the spin box now shows.
    void setPageChange();
    /// Saves the chosen item under the name in lineEdit_rule and accepts, or warns and stays open.
    void setsave();
    void setpageup();
    void setpagedown();
    void setupdownVis();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    /// A press outside every frame hides "Make it be the rule".
    void mousePressEvent(QMouseEvent *event) override;
    /// Over the rows of controls the wheel zooms, one step per 120 of vertical angle delta.
    void wheelEvent(QWheelEvent *event) override;

private:
    /// Removes every frame and "Make it be the rule" and puts a fresh hidden button in its place; a
    /// layout still on its way is dropped, so it cannot draw frames over another page.
    void clearOverlay();
    void makeRuleButton();
    void dropLayoutReply();
    /// The page area without a page: no picture and no frames.
    void showNoPage();
    /// Redraws at `next` unless it equals the current factor.
    void applyZoom(float next);

    std::unique_ptr<Ui::Rules> ui;
    float zoom = 1.0f;
    QString currentFile;
    QString imagePath;
    /// Size of the current page image at zoom 1.0; empty while no page is shown.
    QSize imageSize;
    QNetworkAccessManager *layoutAccess = nullptr;
    QPointer<QNetworkReply> layoutReply;
    QList<Subtext> textItems;
    QStringList layoutLines;
    QList<QPushButton *> itemFrames;
    Subtext chosen;
    QLabel *pageLabel = nullptr;
    QScrollArea *pageScroll = nullptr;
    QPushButton *ruleButton = nullptr;
    int wheelRemainder = 0;
};
