// Link: the instrument's replies by kind, handed to whoever subscribed (the
// pages, the long exchanges, the command line). A subscriber names a context
// object: it hears nothing once that object is gone.
#pragma once

#include <QChar>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>

// One kind of reply (or event) and its subscribers, called in the order they
// subscribed (First: before all others). A subscriber that throws does not
// keep the others from hearing it; the first failure is thrown on once all
// have heard it, for the reply's guard to record.
template <typename... Args> class Feed {
public:
    enum class Place { Last, First };
    using Handler = std::function<void(Args...)>;

    void subscribe(QObject* context, Handler handler, Place place = Place::Last)
    {
        Entry entry{QPointer<QObject>(context), std::move(handler)};
        if (place == Place::First)
            m_entries.prepend(std::move(entry));
        else
            m_entries.append(std::move(entry));
    }
    // Context's subscriptions end.
    void unsubscribe(QObject* context)
    {
        m_entries.removeIf([context](const Entry& e) { return e.context == context; });
    }
    void deliver(Args... args)
    {
        m_entries.removeIf([](const Entry& e) { return e.context.isNull(); });
        std::exception_ptr failure;
        const QList<Entry> entries = m_entries; // one may subscribe meanwhile
        for (const Entry& entry : entries) {
            if (entry.context.isNull())
                continue;
            try {
                entry.handler(args...);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    struct Entry {
        QPointer<QObject> context;
        Handler handler;
    };
    QList<Entry> m_entries;
};

// The replies a handler may write into (the table handlers mark "Done"): the
// reply list shows the fields as the last subscriber left them.
struct ReplyFeeds {
    // Every whole reply, before it is routed: the command it answers, its
    // status field and whether that passed the status test. Its subscribers
    // throw nothing.
    Feed<const QString&, const QString&, bool> replied;
    Feed<QStringList&> id;          // "ID", after the instrument object took it
    Feed<QStringList&> setup;       // "SU", after the state was decoded
    Feed<QStringList&> measurement; // "ME"
    // A coefficient read ("X@" ...): its letter (the command's first
    // character) and fields. Taken: set by a subscriber that asked for it
    // itself, so that later subscribers leave it alone.
    Feed<QChar, QStringList&, bool&> coefficient;
    Feed<QStringList&> correctionTable; // "LI"
    Feed<QStringList&> probeTable;      // "LP"
    Feed<QStringList&> probeSerial;     // "S@"
    Feed<QStringList&> memoryCounts;    // "LM"
    Feed<QStringList&> memoryLine;      // "DU"
};
