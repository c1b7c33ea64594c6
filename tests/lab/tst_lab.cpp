#include "../support/labsample.h"
#include "../support/mosquittobroker.h"
#include "tlabpublisher.h"
#include "tlabreading.h"
#include "tlabsubscriber.h"
#include "tlaburl.h"
#include "trecordtable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

// What a subscriber has handed on, collected.
struct TCollected
{
    explicit TCollected(TLabSubscriber &s)
    {
        QObject::connect(&s, &TLabSubscriber::ReadingArrived,
                         [this](const TLabReading &r) { Readings << r; });
    }
    QList<qint32> Numbers() const
    {
        QList<qint32> n;
        for (const TLabReading &r : Readings)
            n << r.Number;
        return n;
    }
    QList<TLabReading> Readings;
};

QList<qint32> oneTo(qint32 n)
{
    QList<qint32> list;
    for (qint32 i = 1; i <= n; ++i)
        list << i;
    return list;
}

// The retained message of a topic, read with mosquitto's own client.
QString retained(const TMosquittoBroker &broker, const QString &topic)
{
#ifdef Q_OS_WIN
    // The Linux client, on the Linux side.
    THostHelper host(QStringLiteral(LUMETRA_HOSTHELPER));
    QByteArray output;
    host.Run({QStringLiteral("mosquitto_sub"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
              QStringLiteral("-p"), QString::number(broker.Port()), QStringLiteral("-t"), topic,
              QStringLiteral("-C"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("2")},
             {}, &output);
    return QString::fromUtf8(output).trimmed();
#else
    QProcess sub;
    sub.start(QStringLiteral("mosquitto_sub"),
              {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
               QString::number(broker.Port()), QStringLiteral("-t"), topic, QStringLiteral("-C"),
               QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("2")});
    sub.waitForFinished(10000);
    return QString::fromUtf8(sub.readAllStandardOutput()).trimmed();
#endif
}

TLabUrl url(const QString &text, TLabUrlUse use)
{
    QString error;
    const std::optional<TLabUrl> u = ParseLabUrl(text, use, &error);
    if (!u)
        qFatal("%s", qPrintable(error));
    return *u;
}

} // namespace

class TstLab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void brokerUrl_data();
    void brokerUrl();
    void readingJson_data();
    void readingJson();
    void roundTrip();
    void lastWillOnKill();
    void outage();
    void tls_data();
    void tls();

private:
    // A CA of our own and the broker's certificate for 127.0.0.1 signed by it, made once: every
    // case of tls uses the same.
    QTemporaryDir Keys_;
    QByteArray KeysFailed_;
    bool KeysMade_ = false;
};

void TstLab::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mosquitto")).isEmpty()
        && !QFile::exists(QStringLiteral("/usr/sbin/mosquitto")))
        QFAIL("mosquitto is not installed (scripts/setup installs it)");
}

void TstLab::brokerUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("subscribe");
    QTest::addColumn<QString>("envPassword");
    // host|port|user|password|path|tls, or the start of the error's reason
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "mqtt://lab-server/lab" << false << ""
                           << "lab-server|1883|||lab|0";
    QTest::newRow("port and deep prefix") << "mqtt://10.0.0.2:1884/site/room-3" << false << ""
                                          << "10.0.0.2|1884|||site/room-3|0";
    QTest::newRow("tls default port") << "mqtts://broker/lab" << false << ""
                                      << "broker|8883|||lab|1";
    QTest::newRow("user and password, percent-encoded")
        << "mqtt://bench%401:p%3Ass@h:1/lab" << false << ""
        << "h|1|bench@1|p:ss|lab|0";
    QTest::newRow("password from the environment") << "mqtt://bench@h/lab" << false << "s3cret"
                                                   << "h|1883|bench|s3cret|lab|0";
    QTest::newRow("password in the URL wins") << "mqtt://bench:url@h/lab" << false << "env"
                                              << "h|1883|bench|url|lab|0";
    QTest::newRow("IPv6 host") << "mqtt://[::1]:1883/lab" << false << ""
                               << "::1|1883|||lab|0";
    QTest::newRow("filter with #") << "mqtt://h/lab/#" << true << ""
                                   << "h|1883|||lab/#|0";
    QTest::newRow("filter with +") << "mqtt://h/lab/+/reading" << true << ""
                                   << "h|1883|||lab/+/reading|0";
    QTest::newRow("http") << "http://h/lab" << false << ""
                          << "the scheme must be mqtt or mqtts";
    QTest::newRow("no scheme") << "h:1883/lab" << false << ""
                               << "expected mqtt://";
    QTest::newRow("no host") << "mqtt://:1883/lab" << false << ""
                             << "no host";
    QTest::newRow("port 0") << "mqtt://h:0/lab" << false << ""
                            << "the port must be";
    QTest::newRow("port too big") << "mqtt://h:65536/lab" << false << ""
                                  << "the port must be";
    QTest::newRow("port not a number") << "mqtt://h:abc/lab" << false << ""
                                       << "the port must be";
    QTest::newRow("no prefix") << "mqtt://h:1883" << false << ""
                               << "no topic prefix";
    QTest::newRow("empty prefix") << "mqtt://h/" << false << ""
                                  << "no topic prefix";
    QTest::newRow("no filter") << "mqtt://h" << true << ""
                               << "no topic filter";
    QTest::newRow("wildcard in a prefix") << "mqtt://h/lab/#" << false << ""
                                          << "a topic prefix cannot";
    QTest::newRow("# not at the end") << "mqtt://h/lab/#/x" << true << ""
                                      << "+ and # stand alone";
    QTest::newRow("+ inside a level") << "mqtt://h/lab+/x" << true << ""
                                      << "+ and # stand alone";
}

void TstLab::brokerUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, subscribe);
    QFETCH(QString, envPassword);
    QFETCH(QString, expected);
    if (envPassword.isEmpty())
        qunsetenv("LUMETRA_MQTT_PASSWORD");
    else
        qputenv("LUMETRA_MQTT_PASSWORD", envPassword.toUtf8());
    QString error;
    const std::optional<TLabUrl> u =
        ParseLabUrl(text, subscribe ? TLabUrlUse::Subscribe : TLabUrlUse::Publish, &error);
    qunsetenv("LUMETRA_MQTT_PASSWORD");
    if (!expected.contains(QLatin1Char('|'))) {
        QVERIFY(!u);
        QVERIFY2(
            error.startsWith(QStringLiteral("\"%1\" is no broker address: %2").arg(text, expected)),
            qPrintable(error));
        return;
    }
    QVERIFY2(u, qPrintable(error));
    QCOMPARE(QStringList({u->Host, QString::number(u->Port), u->User, u->Password, u->Path,
                          QString::number(u->Tls)})
                 .join(QLatin1Char('|')),
             expected);
    QVERIFY(!u->Display().contains(u->Password) || u->Password.isEmpty());
}

void TstLab::readingJson_data()
{
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QStringList>("texts"); // main mode, text, unit, sub mode, text, unit, freq
    QTest::addColumn<QString>("time");
    QTest::addColumn<QVariant>("mainValue");
    QTest::addColumn<QVariant>("mainStatus");
    QTest::addColumn<QVariant>("subValue");
    QTest::addColumn<QVariant>("hz");
    QTest::addColumn<QString>("rowTime"); // aTime of the row a central recorder writes

    const QVariant null = QVariant::fromValue(nullptr);
    QTest::newRow("capacitor, D") << "."
                                  << QStringList{"Cs", "123.4", "nF", "D", "0.012", "", "1KHz"}
                                  << "2026-12-09T21:30:05.250+01:00" << QVariant(1.234e-7) << null
                                  << QVariant(0.012) << QVariant(1000) << "2026-12-09 21:30:05";
    QTest::newRow("decimal comma, kilohm, theta")
        << "," << QStringList{"Rs", "4,700", "KOhm", QString(QChar(0x03B8)), "-0,5", "Deg", "100Hz"}
        << "2026-12-09T08:00:00.000-05:00" << QVariant(4700.0) << null << QVariant(-0.5)
        << QVariant(100) << "2026-12-09 08:00:00";
    QTest::newRow("overload, no secondary")
        << "." << QStringList{"Cp", "OL", "uF", "", "", "", "120Hz"}
        << "2026-01-31T23:59:59.999+00:00" << null << QVariant("OL") << null << QVariant(120)
        << "2026-01-31 23:59:59";
    QTest::newRow("open probe, inductance")
        << "." << QStringList{"Ls", "OPEN", "mH", "Q", "OPEN", "", "10KHz"}
        << "2026-06-01T12:00:00.000+05:30" << null << QVariant("OPEN") << null << QVariant(10000)
        << "2026-06-01 12:00:00";
    QTest::newRow("Cp integer, megohm scale, 100 kHz")
        << "." << QStringList{"Cp", "12", "pF", "RP", "1.234", "MOhm", "100KHz"}
        << "2026-12-09T21:30:05.000+01:00" << QVariant(12e-12) << null << QVariant(1.234e6)
        << QVariant(100000) << "2026-12-09 21:30:05";
    QTest::newRow("blank display, no frequency")
        << "." << QStringList{"", "", "", "", "", "", ""} << "2026-12-09T21:30:05.000+01:00" << null
        << QVariant("") << null << null << "2026-12-09 21:30:05";
}

void TstLab::readingJson()
{
    QFETCH(QString, sep);
    QFETCH(QStringList, texts);
    QFETCH(QString, time);
    QFETCH(QVariant, mainValue);
    QFETCH(QVariant, mainStatus);
    QFETCH(QVariant, subValue);
    QFETCH(QVariant, hz);
    QFETCH(QString, rowTime);

    // A recorded row, as the publisher takes it from the table.
    TRecordTable recorded;
    recorded.Append();
    recorded.Fields(TRecordTable::aNO).SetValue(7);
    for (int f = 0; f < 7; ++f)
        recorded.Fields(TRecordTable::aMMode + f).SetAsString(texts[f]);
    recorded.Post();
    const QDateTime at = QDateTime::fromString(time, Qt::ISODateWithMs);
    const TLabReading r = LabReadingFromRow(recorded, 0, QStringLiteral("LMT-0042"), at);

    const QByteArray json = LabReadingJson(r, sep);
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    QCOMPARE(o.value("serial").toString(), QStringLiteral("LMT-0042"));
    QCOMPARE(o.value("record").toInt(), 7);
    QCOMPARE(o.value("time").toString(), time); // the recording PC's own offset, never "Z"
    const QJsonObject main = o.value("main").toObject();
    QCOMPARE(main.value("mode").toString(), texts[0]);
    QCOMPARE(main.value("text").toString(), texts[1]);
    QCOMPARE(main.value("unit").toString(), texts[2]);
    QCOMPARE(main.value("value").toVariant(), mainValue);
    QCOMPARE(main.value("status").toVariant(), mainStatus);
    QCOMPARE(o.value("secondary").toObject().value("value").toVariant(), subValue);
    QCOMPARE(o.value("secondary").toObject().value("text").toString(), texts[4]);
    QCOMPARE(o.value("frequency").toVariant(), hz);

    // Read back and recorded centrally: the same row, with its number and time as published.
    const std::optional<TLabReading> back = ParseLabReading(json);
    QVERIFY(back);
    QCOMPARE(*back, r);
    TRecordTable central;
    AppendLabReading(central, *back, QStringLiteral(":"));
    QCOMPARE(central.TextAt(0, TRecordTable::aTime), rowTime);
    for (int f = 0; f < TRecordTable::FieldCount; ++f)
        if (f != TRecordTable::aTime)
            QCOMPARE(central.BytesAt(0, f), recorded.BytesAt(0, f));
}

void TstLab::roundTrip()
{
    TMosquittoBroker broker;
    QVERIFY2(broker.Start(), qPrintable(broker.Log()));
    TLabSubscriber subscriber(url(broker.Url("lab/#"), TLabUrlUse::Subscribe), "tst-roundtrip");
    TCollected got(subscriber);
    QVERIFY2(subscriber.Start(), qPrintable(subscriber.Error()));
    QTRY_VERIFY(subscriber.IsConnected());

    TLabPublisher publisher(url(broker.Url("lab"), TLabUrlUse::Publish), "LMT-0042");
    QSignalSpy notices(&publisher, &TLabClient::Notice);
    QVERIFY2(publisher.Start(), qPrintable(publisher.Error()));
    publisher.SetMeterOnline(true);
    QTRY_VERIFY(publisher.IsConnected());
    QList<TLabReading> sent;
    for (qint32 n = 1; n <= 300; ++n)
        publisher.Publish(sent.emplace_back(SampleLabReading("LMT-0042", n)));
    // A copy delivered again is dropped.
    publisher.Publish(sent[150]);

    QTRY_COMPARE(got.Readings.size(), sent.size());
    QCOMPARE(got.Readings, sent);
    QTRY_COMPARE(subscriber.Duplicates(), 1);
    QCOMPARE(retained(broker, "lab/LMT-0042/status"), QStringLiteral("online"));
    QCOMPARE(notices.count(), 0);

    QSignalSpy finished(&publisher, &TLabPublisher::Finished);
    publisher.Finish();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(publisher.Acknowledged(), 301);
    QCOMPARE(retained(broker, "lab/LMT-0042/status"), QStringLiteral("offline"));
}

void TstLab::lastWillOnKill()
{
    TMosquittoBroker broker;
    QVERIFY2(broker.Start(), qPrintable(broker.Log()));
    QProcess meter;
    meter.setProcessChannelMode(QProcess::ForwardedChannels);
    meter.start(QCoreApplication::applicationDirPath() + "/labpublish",
                {broker.Url("lab"), QStringLiteral("LMT-KILLED")});
    QVERIFY(meter.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(retained(broker, "lab/LMT-KILLED/status"), QStringLiteral("online"),
                              20000);
    meter.kill(); // no goodbye
    QVERIFY(meter.waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(retained(broker, "lab/LMT-KILLED/status"), QStringLiteral("offline"),
                              20000);
}

void TstLab::outage()
{
    // The central recorder's session exists before the meter publishes; the broker keeps it.
    TMosquittoBroker broker;
    QVERIFY2(broker.Start(), qPrintable(broker.Log()));
    {
        TLabSubscriber first(url(broker.Url("lab/#"), TLabUrlUse::Subscribe), "tst-outage");
        QVERIFY2(first.Start(), qPrintable(first.Error()));
        QTRY_VERIFY(first.IsConnected());
        QTRY_VERIFY(broker.Log().contains("SUBSCRIBE")); // the session is the broker's
    }
    broker.Stop();

    TLabSubscriber subscriber(url(broker.Url("lab/#"), TLabUrlUse::Subscribe), "tst-outage");
    TCollected got(subscriber);
    QVERIFY2(subscriber.Start(), qPrintable(subscriber.Error()));

    // The meter records on, one reading every 10 ms, with the broker absent at the start.
    TLabPublisher publisher(url(broker.Url("lab"), TLabUrlUse::Publish), "LMT-0042");
    QStringList notices;
    connect(&publisher, &TLabClient::Notice, [&](const QString &t) { notices << t; });
    QVERIFY2(publisher.Start(), qPrintable(publisher.Error()));
    constexpr qint32 Total = 300;
    qint32 recorded = 0;
    QTimer meter;
    connect(&meter, &QTimer::timeout, [&] {
        publisher.Publish(SampleLabReading("LMT-0042", ++recorded));
        if (recorded == Total)
            meter.stop();
    });
    meter.start(10);
    QTRY_COMPARE(notices, QStringList{publisher.QueuedText()});

    QVERIFY(broker.Start());
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 40000);
    QCOMPARE(notices.last(), publisher.FlowingText());

    // Killed mid-run, back on the same port with the same store once the meter has told the
    // outage and recorded on through it.
    QTRY_VERIFY_WITH_TIMEOUT(got.Readings.size() >= 20 && recorded >= 100, 40000);
    broker.Kill();
    const qint32 atKill = recorded;
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 3, 20000);
    QTRY_VERIFY(recorded >= atKill + 20);
    QVERIFY(recorded < Total); // some are still to come while the broker is back
    QVERIFY(broker.Start());

#ifdef Q_OS_WIN
    // Under Wine the reading in flight when the broker is killed is lost (the broker had
    // acknowledged it and had not stored it); the numbered backfill from the bench is what
    // mends that. Told as a skip, so the loss stays visible, and only for that one reading.
    (void)QTest::qWaitFor([&] { return got.Readings.size() >= Total; }, 60000);
    if (got.Readings.size() == Total - 1) {
        qsizetype gaps = 0;
        const QList<qint32> numbers = got.Numbers();
        for (qsizetype i = 1; i < numbers.size(); ++i)
            gaps += numbers[i] - numbers[i - 1] - 1;
        QCOMPARE(gaps, qsizetype(1));
        QSKIP("one reading in flight across the broker's kill is lost on Windows");
    }
#endif
    QTRY_COMPARE_WITH_TIMEOUT(got.Readings.size(), Total, 60000);
    QCOMPARE(got.Numbers(), oneTo(Total));
    QCOMPARE(notices, QStringList({publisher.QueuedText(), publisher.FlowingText(),
                                   publisher.QueuedText(), publisher.FlowingText()}));
}

void TstLab::tls_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("user and password accepted") << "bench"
                                                << "right" << true;
    QTest::newRow("wrong password refused") << "bench"
                                            << "wrong" << false;
    QTest::newRow("unknown user refused") << "nobody"
                                          << "right" << false;
}

void TstLab::tls()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    QTemporaryDir &keys = Keys_;
    const auto run = [&](const QStringList &args) {
#ifdef Q_OS_WIN
        // The Linux tools, run on the Linux side.
        THostHelper host(QStringLiteral(LUMETRA_HOSTHELPER));
        QByteArray output, errors;
        return host.Run(args, keys.path(), &output, &errors) == 0 ? QByteArray()
                                                                  : output + errors + "!";
#else
        QProcess p;
        p.setWorkingDirectory(keys.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(args.first(), args.mid(1));
        return p.waitForFinished(60000) && p.exitCode() == 0 ? QByteArray() : p.readAll() + "!";
#endif
    };
    // Made for the first case, kept for the others.
    for (const QStringList &step :
         KeysMade_ ? QList<QStringList>()
                   : QList<QStringList>{
                       QStringList{"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                   "-days", "2", "-subj", "/CN=Lumetra test CA", "-keyout",
                                   "ca.key", "-out", "ca.crt"},
                       QStringList{"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj",
                                   "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr"},
                       QStringList{
                           "sh", "-c",
                           "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && openssl x509 -req "
                           "-in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
                           "-extfile san.ext -out server.crt"},
                       QStringList{"mosquitto_passwd", "-b", "-c", "passwords", "bench", "right"}})
        KeysFailed_ += run(step);
    KeysMade_ = true;
    QVERIFY2(KeysFailed_.isEmpty(), KeysFailed_.constData());
    TMosquittoBroker broker(QStringLiteral("cafile %1/ca.crt\ncertfile %1/server.crt\n"
                                           "keyfile %1/server.key\nallow_anonymous false\n"
                                           "password_file %1/passwords")
                                .arg(HostPath(keys.path())));
    QVERIFY2(broker.Start(), qPrintable(broker.Log()));
    const QString ca = keys.filePath("ca.crt");
    const QString at =
        QStringLiteral("mqtts://%1:%2@127.0.0.1:%3/").arg(user, password).arg(broker.Port());

    TLabSubscriber subscriber(
        url(QStringLiteral("mqtts://bench:right@127.0.0.1:%1/lab/#").arg(broker.Port()),
            TLabUrlUse::Subscribe),
        "tst-tls");
    TCollected got(subscriber);
    QVERIFY2(subscriber.Start(ca), qPrintable(subscriber.Error()));
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.IsConnected(), 20000);

    TLabPublisher publisher(url(at + "lab", TLabUrlUse::Publish), "LMT-TLS");
    QSignalSpy refused(&publisher, &TLabClient::Refused);
    QVERIFY2(publisher.Start(ca), qPrintable(publisher.Error()));
    publisher.Publish(SampleLabReading("LMT-TLS", 1));
    if (accepted) {
        QTRY_COMPARE_WITH_TIMEOUT(got.Readings.size(), 1, 20000);
        QCOMPARE(got.Readings.first().Serial, QStringLiteral("LMT-TLS"));
        QCOMPARE(refused.count(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 20000);
        QVERIFY2(refused.first().first().toString().startsWith(
                     QStringLiteral(
                         "The lab broker mqtts://%1@127.0.0.1:%2/lab refused the connection: ")
                         .arg(user)
                         .arg(broker.Port())),
                 qPrintable(refused.first().first().toString()));
        QVERIFY(!publisher.IsConnected());
        QCOMPARE(publisher.Pending(), 1);
    }
}

QTEST_GUILESS_MAIN(TstLab)
#include "tst_lab.moc"
