#pragma once

#include "learn/workflow/LearnPreviewImageLoader.h"

#include <QImage>
#include <QUuid>
#include <QWidget>
#include <optional>

namespace tavrin {

// An image of the interpretation detail: the photo placeholder until its LearnPreviewImageLoader
// has the image, then the image fitted and centred. The widget tells its loader what it shows and
// at which size; the loader decides when a decode runs.
class CreativeInterpretationPreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit CreativeInterpretationPreviewImage(QWidget* parent = nullptr);

    // The file to show, its reload token and the folder it must lie in (empty: any).
    void setSource(const QString& path, const std::optional<QUuid>& reloadToken, const QString& allowedRoot = {});
    const PreviewReloadKey& key() const { return loader_.key(); }
    // The image on show; null while the placeholder shows.
    const QImage& image() const { return loader_.image(); }
    // Whether a load is under way.
    bool isLoading() const { return loader_.isLoading(); }

    // Whether the file at `path` may be read: a regular file, and inside `allowedRoot` when given.
    static bool isReadablePreviewFile(const QString& path, const QString& allowedRoot) {
        return LearnPreviewImageLoader::isReadablePreviewFile(path, allowedRoot);
    }

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LearnPreviewImageLoader loader_;
};

} // namespace tavrin
