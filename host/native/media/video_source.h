#pragma once
// One opened video: its streams, size, rotation, frame rate and duration, and frames decoded to
// BGRA bitmaps. Shared by the probes and the trim. Times are in 100-ns units (10000000 a second),
// counted from the start of the media.

#include <QString>
#include <QtGlobal>

#include "native/media/picture.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;

namespace qz {

constexpr qint64 kUnitsPerSecond = 10000000;

struct VideoSource {
    VideoSource() = default;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;
    ~VideoSource();
    void close();

    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr; // the video decoder, once UseRgb32 ran
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    int videoStream = -1;
    int audioStream = -1;
    int width = 0; // coded size of the video stream
    int height = 0;
    int rotation = 0; // 0, 90, 180 or 270: decoded pictures are turned clockwise by it
    int frameRateNum = 30;
    int frameRateDen = 1;
    qint64 duration = 0;    // 0 when the container tells none
    qint64 startOffset = 0; // the container's own start time, taken off every time stamp
    bool demuxEnded = false;
    bool decoderDrained = false;
};

// True when the input opened and has a video stream.
bool OpenVideo(const QString& path, VideoSource& source);
// Opens the video decoder; frames then come out as BGRA bitmaps.
bool UseRgb32(VideoSource& source);
// A time stamp of `stream` in 100-ns units from the start of the media.
qint64 StreamTime(const VideoSource& source, int stream, qint64 ts);
// Seeks to the key frame at or before `time` and forgets what the decoder held.
void SeekVideo(VideoSource& source, qint64 time);
// The next decoded video frame into source.frame with its time; packets of other streams are
// dropped. 1: a frame, 0: the end, -1: an error.
int NextVideoFrame(VideoSource& source, qint64& time);
// Converts source.frame to BGRA, at its own size or scaled to width x height.
bool FrameToBitmap(VideoSource& source, const AVFrame* frame, Bitmap& out, int width = 0, int height = 0);
// The frame nearest after `time`, reading at most `budget` frames that lie before it. A time of
// 0 does not seek: reading goes on from where the source stands.
bool ReadFrameAt(VideoSource& source, qint64 time, int budget, Bitmap& out);

// Probes.
// The most thumbnails one call makes.
constexpr int kMaxThumbs = 1000;
// Where the thumbnails are taken: evenly from 0 to the duration, the last 0.25 s early.
QList<qint64> ThumbPositions(qint64 duration, int count);
int VideoSeconds(const QString& path);
bool GrabFrame(const QString& path, double seconds, int edge, Bitmap& out);
QList<Bitmap> VideoThumbs(const QString& path, int count, int edge);

// Channel jobs: list of JPEG byte lists; {bytes, width, height} or null.
Value ThumbsJob(const QString& path, int count);
Value FrameJob(const QString& url, const QByteArray& bytes);
Value JpegValue(const Bitmap& bitmap, double quality);

} // namespace qz
