/*
 * Asks the PulseAudio server for the level of its default output and blocks on a main loop private
 * to each call. The deadline starts when the VolumeQuery is built and covers connecting and both
 * queries together. run() connects, asks for the default sink's name, then for that sink's volume;
 * the static callbacks leave their answers in m_sink and m_volume. A failure before the context is
 * ready gives -1.0, a later one 0.0.
 */
#include "content/media/rctqsystemvolume.h"

#include <QtCore/QDeadlineTimer>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/volume.h>

#include <algorithm>

namespace {

// One question to the server on a private main loop, bounded by a deadline.
class VolumeQuery
{
public:
    explicit VolumeQuery(int timeoutMs)
        : m_deadline(timeoutMs)
        , m_loop(pa_mainloop_new())
    {
    }
    ~VolumeQuery()
    {
        // The context runs on the loop's API, so it goes before the loop.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    double run()
    {
        if (!m_loop)
            return -1.0;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "palvo volume");
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return -1.0;
        // Connected, or not at all.
        while (true) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state) || !iterate())
                return -1.0;
        }
        // The server answers; from here on its lack of an output is 0.
        m_volume = 0.0;
        pa_operation *op = pa_context_get_server_info(m_context, &VolumeQuery::serverInfo, this);
        if (!op || !wait(op))
            return 0.0;
        if (m_sink.empty())
            return 0.0;
        op = pa_context_get_sink_info_by_name(m_context, m_sink.c_str(), &VolumeQuery::sinkInfo, this);
        if (!op || !wait(op))
            return 0.0;
        return m_volume;
    }

private:
    bool iterate()
    {
        const qint64 left = m_deadline.remainingTime();
        if (left == 0)
            return false;
        // Polls for at most 100 ms at a time, passed in microseconds: 2000 ms left gives 100000,
        // 40 ms left gives 40000.
        if (pa_mainloop_prepare(m_loop, int(std::min<qint64>(left, 100)) * 1000) < 0 || pa_mainloop_poll(m_loop) < 0
            || pa_mainloop_dispatch(m_loop) < 0)
            return false;
        return true;
    }

    // Takes over the operation's reference. True means that it no longer runs, not that it
    // succeeded: the result fields then keep their presets.
    bool wait(pa_operation *op)
    {
        bool done = true;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) || !iterate()) {
                // The callback holds a pointer to this query, so a request given up is cancelled
                // rather than left to call it later.
                pa_operation_cancel(op);
                done = false;
                break;
            }
        }
        pa_operation_unref(op);
        return done;
    }

    static void serverInfo(pa_context *, const pa_server_info *info, void *self)
    {
        if (info && info->default_sink_name)
            static_cast<VolumeQuery *>(self)->m_sink = info->default_sink_name;
    }

    static void sinkInfo(pa_context *, const pa_sink_info *info, int eol, void *self)
    {
        // The list ends with a call that carries no sink, which must not touch the level already
        // stored.
        if (eol || !info)
            return;
        // PA_VOLUME_NORM is 100%: an average of half of it gives 0.5, and one of 150% is cut to
        // 1.0.
        const double level = info->mute ? 0.0 : double(pa_cvolume_avg(&info->volume)) / PA_VOLUME_NORM;
        static_cast<VolumeQuery *>(self)->m_volume = std::clamp(level, 0.0, 1.0);
    }

    QDeadlineTimer m_deadline;
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    std::string m_sink;
    double m_volume = 0.0;
};

} // namespace

double voSystemVolume(int timeoutMs) { return VolumeQuery(timeoutMs).run(); }
