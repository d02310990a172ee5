#pragma once

#include "engine/splitrequest.h"
#include "engine/suggestjob.h"
#include "layout/subtext.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class PageRender;
class QLabel;
class QMouseEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QRubberBand;
class QScrollArea;
class QWheelEvent;
namespace Ui {
class Rules;
}

/// The rule editor: renders a page of the file it is opened on, lays a clickable frame over every
/// text item of it, and saves the item the user takes as a named rule. Made once by the main window,
/// which calls openFile() before every exec() and reads savedRuleName() after an accepted one. Renders
/// run in the background; the window stays usable meanwhile.
class Rules : public QDialog
{
    Q_OBJECT

public:
    explicit Rules(QWidget *parent = nullptr);
    ~Rules() override;

    /// Shows the current page image at the zoom factor and asks for the page's layout, whose reply
    /// draws the frames. Without a readable image the page area says so.
    void setframeImage();

    float zoomFactor() const { return zoom; }
    /// The item of the frame clicked last; its frame is highlighted wherever its page is shown.
    Subtext chosenItem() const { return chosen; }
    /// The item last taken with "Make it be the rule": what "Rule Content" shows and "Save Rule As" stores.
    Subtext takenItem() const { return taken; }
    /// The fields added with "Add as field…", in their order.
    QList<RuleField> ruleFields() const { return fields; }
    /// Makes the chosen item the field `name` (as "Add as field…" does once its name is given);
    /// false, with a warning shown, for a name that is no field name or is taken.
    bool addChosenAsField(const QString &name);
    /// True while a page render runs.
    bool isRendering() const;
    /// How long a page render may take before it is stopped (30 s unless set); for the next render.
    void setRenderTimeLimit(int ms) { renderTimeoutMs = ms; }
    /// The name of the rule saved since the last openFile(); empty when none was.
    QString savedRuleName() const { return savedName; }

public slots:
    /// Reads the reply of the latest layout request and draws its frames; older replies are dropped.
    void gethtmlinfo();
    /// Replaces the text items by those of a page's whole layout text; drawlabels() shows them.
    void setLayoutText(const QString &layoutText);
    /// One flat frame per text item, scaled by the zoom factor, in item order (later ones on top),
    /// styled by the page label's one style sheet; the chosen item's frame is highlighted.
    void drawlabels();
    /// Enlarges by 1.25, unless the scaled image would pass editorlogic::maxScaledSide.
    void zoomIn();
    /// Shrinks by 0.8, unless the scaled image would be empty.
    void zoomOut();
    /// Sets the zoom so that the page's width fills the page view.
    void setfitwidth();
    /// Called by a frame's clicked(): takes that frame's item, highlights it and shows "Make it be the
    /// rule" beside it, inside the page.
    void textmessagebox();
    /// Writes the chosen item into "Rule Content", enables saving and puts the cursor in the name field.
    void addtorules();
    /// Starts the render of `page` of `pdffile` in the background, in place of one still running. The
    /// page area says "Rendering page N…" until setrenderedpage() shows the result.
    void generatePNGfile(const QString &pdffile, int page);
    /// Shows the page a render left, or says in the page area why there is none.
    void setrenderedpage(bool rendered, const QString &reason);
    /// Prepares an opening on `file` of `pages` pages (below 1: not known): the title names the
    /// file, and the page area says why when no page can be shown, else page 1 is rendered.
    void openFile(const QString &file, int pages);
    /// Renders and shows the page the spin box now shows.
    void setPageChange();
    /// Saves the taken item under the name in lineEdit_rule and accepts, or warns and stays open.
    void setsave();
    void nextPage();
    void previousPage();
    /// Enables the paging buttons that lead to a page of the file.
    void updatePagingButtons();

protected:
    /// A press outside every frame hides "Make it be the rule".
    void mousePressEvent(QMouseEvent *event) override;
    /// Over the rows of controls the wheel zooms, one step per 120 of vertical angle delta.
    void wheelEvent(QWheelEvent *event) override;
    /// Every end of the dialog keeps its size for the next run and stops a render still running.
    void done(int result) override;

    /// The rule's optional fields as the editor shows them: match, align, within, tolerance, pattern,
    /// name, safe, and for an item that OCR read, ocr and ocrlang.
    Rule ruleOptions() const;

    /// While "Draw" is down, a drag on the page sets the region.
    bool eventFilter(QObject *watched, QEvent *event) override;

    /// Suggest: reads the whole file in the background and lists the candidates; again, it stops.
    void setsuggest();

private:
    /// Takes `frame`'s item as a click does: chosen, highlighted, "Make it be the rule" beside it.
    void chooseFrame(QPushButton *frame);
    void showSuggestions(const SuggestOutcome &outcome);
    /// Stops a suggestion job and empties and hides the list: it belongs to the file it was made for.
    void clearSuggestions();
    /// Shows the page of suggestion `row` and chooses its item there.
    void takeSuggestion(int row);
    /// Chooses the pending suggestion's item when its page is the one shown.
    void applyPendingSuggestion();
    /// Shows what the pattern makes of the taken item and the name the first output would get.
    void updateRuleOptions();
    /// Shows `rule`'s match mode, alignment, tolerance, region, pattern and name; these count as the
    /// editor's, not the user's, choices.
    void showOptions(const Rule &rule);
    /// The options of a rule the editor makes of `item` of the page shown by hand: near, tolerance 4,
    /// the alignment the page suggests, no pattern or region; for an item OCR read, area matching
    /// with room for a scan's jitter. Only the options the user has not set are changed.
    void showOptionsFor(qsizetype item);
    /// True when the chosen item is the one suggestion `offered` stands for.
    bool chosenIsOffered() const;
    void startDrawingRegion(bool on);
    /// Removes every frame and "Make it be the rule" and puts a fresh hidden button in its place; a
    /// layout still on its way is dropped, so it cannot draw frames over another page.
    void clearOverlay();
    void makeRuleButton();
    void dropLayoutReply();
    void cancelRender();
    /// The page area without a page, saying `message` instead.
    void showPageMessage(const QString &message);
    /// Redraws at `next` unless it equals the current factor.
    void applyZoom(float next);
    /// Enables the zoom buttons and Fit width exactly when a page image is shown.
    void setZoomEnabled(bool enabled);
    void setPagingEnabled(bool enabled);
    /// Once, at the first page image: the opening size (or the size kept from an earlier run) and,
    /// where the page's width does not fit, Fit width.
    void sizeForFirstPage();
    int scrollBarBreadth() const;
    /// Marks `frame` as the chosen one (and no other) for the style sheet.
    void highlightFrame(QPushButton *frame);

    std::unique_ptr<Ui::Rules> ui;
    float zoom = 1.0f;
    QString currentFile;
    int pageCount = 0;
    QString savedName;
    /// The page shown was read by OCR, and so was the item taken from it.
    bool pageReadByOcr = false;
    bool takenByOcr = false;
    /// The item taken is a barcode: the rule reads barcodes (source=barcode).
    bool takenBarcode = false;
    QPointer<SuggestJob> suggestJob;
    QList<suggest::Candidate> suggestions;
    /// The suggestion whose rule is shown, until an item other than its own is taken.
    std::optional<suggest::Candidate> offered;
    /// Set while the editor itself fills in the options: a change then is none of the user's.
    bool showingOptions = false;
    /// The options the user has set by hand, which the editor leaves as they are from then on.
    bool userMatch = false;
    bool userAlign = false;
    bool userTolerance = false;
    bool userPattern = false;
    bool userWithin = false;
    bool userName = false;
    QRubberBand *regionBand = nullptr;
    QPoint regionStart;
    /// The suggestion waiting for its page to be shown; -1 for none.
    int pendingSuggestion = -1;
    QString imagePath;
    /// Size of the current page image at zoom 1.0, in layout pixels; empty while no page is shown.
    QSize imageSize;
    /// The page image file holds this many pixels per layout pixel: the screen's pixel ratio, rounded up.
    int imageScale = 1;
    /// Number of the page on show, 0 while none is.
    int shownPage = 0;
    QPointer<PageRender> render;
    int renderTimeoutMs = 30000;
    /// The running render is the one of an opening; when it fails, paging is pointless too.
    bool renderOpens = false;
    QNetworkAccessManager *layoutAccess = nullptr;
    QPointer<QNetworkReply> layoutReply;
    QList<Subtext> textItems;
    QList<QPushButton *> itemFrames;
    Subtext chosen;
    QString chosenFile;
    int chosenPage = 0;
    QPointer<QPushButton> chosenFrame;
    Subtext taken;
    QLabel *pageLabel = nullptr;
    QScrollArea *pageScroll = nullptr;
    QPushButton *ruleButton = nullptr;
    /// "Add as field…" beside ruleButton: the chosen item becomes a named field of the rule.
    QPushButton *fieldButton = nullptr;
    QList<RuleField> fields;
    /// The text of each field's item where it was taken, for the example name.
    QMap<QString, QString> fieldSamples;
    int wheelRemainder = 0;
    bool sizedOnce = false;
    bool sizeKept = false;
};
