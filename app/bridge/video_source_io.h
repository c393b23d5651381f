#pragma once
// The player of a local video file, for every media view that plays one (the viewer's video page,
// the media composer, the trim page, the moments editor). The player itself lives in a module of
// its own beside the app library, loaded the first time a player is made: the media libraries
// never load before the first frame.

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

namespace qz {

class VideoController {
public:
    virtual ~VideoController() = default;
    // Opens the file; done(false) when it cannot be played or no player exists here. Nothing
    // plays before it.
    virtual void initialize(std::function<void(bool ok)> done) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(qint64 ms) = 0;
    virtual void setVolume(double volume) = 0; // 0..1
    virtual void setLooping(bool looping) = 0;
    virtual bool playing() const = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual QSize size() const = 0;
    // The picture last shown, for the view to paint (with whatever it draws over it); null before
    // the first frame. There is no picture widget: the view paints this in its own paint event.
    virtual QImage frame() const = 0;
    // The largest picture the view paints, in device pixels: larger frames are scaled down to it
    // before they reach frame(), away from the UI thread. Empty: frames as they come.
    virtual void setFrameBound(QSize bound) = 0;
    // Told of every change of state, position, size or picture.
    virtual void setListener(std::function<void()> listener) = 0;
};

// A controller, not yet initialised, that plays the local file at path; the caller initialises,
// plays and deletes it.
std::unique_ptr<VideoController> controllerForPath(const QString& path);

// A controller, not yet initialised, that streams a media URL. The URL reaches the player only
// through Endpoints::productUrl: for any other there is no controller, and nothing is requested.
std::unique_ptr<VideoController> controllerForUrl(const QString& mediaUrl);

// Whether the player module is loaded (it is only once a controller was made).
bool videoModuleLoaded();

// The module's one entry ("mivora_video_controller"): a new controller for path, or for an
// http(s) URL the app already checked.
using MivoraVideoMaker = VideoController* (*)(const QString& path);

} // namespace qz
