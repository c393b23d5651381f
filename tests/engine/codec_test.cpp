/*
 * Pins down the binary format of values, method calls and reply envelopes. Values are encoded and
 * decoded back, compared with exact bytes, and broken input must end in CodecError. The table
 * tests get their rows from the matching _data function and run once per row. An empty message is
 * an error for a value but a valid envelope, meaning not implemented.
 */
#include "qz_test.h"
#include "standard_codec.h"

#include <cmath>
#include <limits>

using namespace qz;


namespace {
// Adjacent string literals are joined before fromHex sees them, so the splits in the tables only
// group bytes for the reader, even one in the middle of a byte.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
} // namespace

class CodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void fixedBytes_data();
    void fixedBytes();
    void sizePrefixes();
    void typedListsDecodeAsLists();
    void malformed_data();
    void malformed();
    void deepNestingIsAnError();
    void methodCallAndEnvelopes();
    void malformedEnvelopes_data();
    void malformedEnvelopes();
};

void CodecTest::roundTrip_data() {
    QTest::addColumn<Value>("value");
    QTest::newRow("null") << Value();
    QTest::newRow("true") << Value(true);
    QTest::newRow("false") << Value(false);
    QTest::newRow("int32 min") << Value::int32(std::numeric_limits<qint32>::min());
    QTest::newRow("int32 max") << Value::int32(std::numeric_limits<qint32>::max());
    QTest::newRow("int64 min") << Value::int64(std::numeric_limits<qint64>::min());
    QTest::newRow("int64 big") << Value::int64(1767225600123LL);
    QTest::newRow("double") << Value(-2.5e-300);
    QTest::newRow("double inf") << Value(std::numeric_limits<double>::infinity());
    QTest::newRow("empty text") << Value(QString());
    QTest::newRow("cjk and emoji") << Value(QStringLiteral("群组 \U0001F600 テスト"));
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // string at once.
    QTest::newRow("bytes with zeros") << Value(QByteArray("\0\1\2\xff", 4));
    QTest::newRow("empty list") << Value(Value::List{});
    QTest::newRow("empty map") << Value(Value::Map{});
    QTest::newRow("nested") << Value::map({{"files", Value::list({Value::map({{"name", "a.jpg"}, {"size", Value::int64(1 << 20)}}),
                                                                 Value::map({{"x", 1.5}, {"ok", true}, {"none", Value()}})})},
                                           {"z", Value::list({Value::list({Value::list({1})})})}});
    // A double after an odd number of bytes exercises the alignment padding.
    QTest::newRow("aligned double in list") << Value::list({"abc", 3.25, Value::int32(7), 0.1});
    // Keys may be any value, null included, not just text.
    QTest::newRow("non-text keys") << Value(Value::Map{{Value(1), Value("one")}, {Value(), Value(false)}});
}

void CodecTest::roundTrip() {
    QFETCH(Value, value);
    QZ_COMPARE_VALUE(StandardCodec::decode(StandardCodec::encode(value)), value);
}

// A round trip can't notice a mistake made alike in encoder and decoder; these rows fix the bytes
// themselves. Numbers are little-endian, so -2 is written fe ff ff ff after its tag.
void CodecTest::fixedBytes_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("null") << Value() << hex("00");
    QTest::newRow("true") << Value(true) << hex("01");
    QTest::newRow("false") << Value(false) << hex("02");
    QTest::newRow("int32 -2") << Value(-2) << hex("03feffffff");
    QTest::newRow("int64 2^32") << Value::int64(1LL << 32) << hex("040000000001000000");
    // The number must start at a multiple of eight: the tag is byte 0, and seven zero bytes fill
    // up to offset 8.
    QTest::newRow("double 1.0 aligned to 8") << Value(1.0) << hex("06" "00000000000000" "000000000000f03f");
    QTest::newRow("text") << Value("hello") << hex("070568656c6c6f");
    // The size counts UTF-8 bytes, not characters: one character here, size 3.
    QTest::newRow("utf-8 text") << Value(QStringLiteral("群")) << hex("0703e7bea4");
    QTest::newRow("bytes") << Value(QByteArray("\x01\x02", 2)) << hex("08020102");
    QTest::newRow("list") << Value::list({1, "a"}) << hex("0c02030100000007016" "1");
    // The count is of pairs, each written as key and then value.
    QTest::newRow("map") << Value::map({{"a", true}}) << hex("0d0107016101");
    // Padding depends on the position in the whole message: list tag, count and double tag take
    // three bytes, so five zeros follow.
    QTest::newRow("double inside list") << Value::list({0.5}) << hex("0c0106" "0000000000" "000000000000e03f");
}

void CodecTest::fixedBytes() {
    QFETCH(Value, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(StandardCodec::encode(value).toHex(), bytes.toHex());
    QZ_COMPARE_VALUE(StandardCodec::decode(bytes), value);
}

void CodecTest::sizePrefixes() {
    // Sizes below 254 take one byte, up to 0xffff three, above that five.
    const QByteArray s253 = StandardCodec::encode(Value(QString(253, QLatin1Char('x'))));
    QCOMPARE(s253.left(2).toHex(), QByteArray("07fd"));
    // 254 is the first size that no longer fits the short form: fe announces two size bytes, here
    // fe 00.
    const QByteArray s254 = StandardCodec::encode(Value(QString(254, QLatin1Char('x'))));
    QCOMPARE(s254.left(4).toHex(), QByteArray("07fefe00"));
    // 65536 is 0x10000, one more than two bytes hold, so ff announces four: 00 00 01 00.
    const QByteArray s65536 = StandardCodec::encode(Value(QByteArray(65536, 'y')));
    QCOMPARE(s65536.left(6).toHex(), QByteArray("08ff00000100"));
    QCOMPARE(StandardCodec::decode(s65536).toBytes().size(), 65536);
}

// Tag and count take two bytes, so two of padding bring the 32-bit entries to offset 4. The result
// equals an ordinary list; that it was typed is not kept.
void CodecTest::typedListsDecodeAsLists() {
    // Typed number lists are never written here but a peer may send them.
    QZ_COMPARE_VALUE(StandardCodec::decode(hex("0902" "0000" "01000000" "ffffffff")), Value::list({1, -1}));
    // Doubles align to eight, hence six bytes of padding after tag and count.
    QZ_COMPARE_VALUE(StandardCodec::decode(hex("0b01" "000000000000" "000000000000f03f")), Value::list({1.0}));
}

void CodecTest::malformed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated int32") << hex("030100");
    QTest::newRow("truncated int64") << hex("04010000000000");
    // Seven bytes of padding are due after the tag, but only two are there.
    QTest::newRow("truncated double padding") << hex("060000");
    QTest::newRow("truncated text") << hex("070568");
    QTest::newRow("truncated size prefix") << hex("07fe01");
    // The size claims 0xffffffff bytes and one follows. It has to be checked against what is left,
    // so that the failure is a CodecError and not a failed allocation.
    QTest::newRow("huge size") << hex("08ffffffffff00");
    // Here the count is 0x80000000, which would also turn negative in a signed 32-bit integer.
    QTest::newRow("list longer than message") << hex("0cff00000080");
    QTest::newRow("map without value") << hex("0d01070161");
    QTest::newRow("unknown tag") << hex("20");
    QTest::newRow("large int tag") << hex("050131");
    // The first byte is a complete null; anything left after one whole value is an error.
    QTest::newRow("trailing bytes") << hex("0000");
    QTest::newRow("typed list too long") << hex("0aff00000010");
}

void CodecTest::malformed() {
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(CodecError, StandardCodec::decode(bytes));
}

// These bytes are well formed: 100000 lists, each holding the next, with a null innermost. Only
// the depth is refused, since decoding by unbounded recursion could exhaust the stack.
void CodecTest::deepNestingIsAnError() {
    QByteArray deep;
    for (int i = 0; i < 100000; ++i) deep.append(hex("0c01"));
    deep.append(hex("00"));
    QVERIFY_THROWS_EXCEPTION(CodecError, StandardCodec::decode(deep));
}

void CodecTest::methodCallAndEnvelopes() {
    // A call is the name as a text value followed directly by the arguments, here a null.
    QCOMPARE(MethodCodec::encodeMethodCall({QStringLiteral("m"), Value()}).toHex(), QByteArray("07016d00"));
    const MethodCall call = MethodCodec::decodeMethodCall(MethodCodec::encodeMethodCall({QStringLiteral("notify"), Value::map({{"title", "t"}})}));
    QCOMPARE(call.method, QStringLiteral("notify"));
    QCOMPARE(call.arguments["title"].toString(), QStringLiteral("t"));

    // The leading byte tells the replies apart: 00 is followed by the result, 01 by code, message
    // and details. The message and details left out below are written as nulls.
    QCOMPARE(MethodCodec::encodeSuccess(Value("x")).toHex(), QByteArray("00070178"));
    QCOMPARE(MethodCodec::encodeError(QStringLiteral("c")).toHex(), QByteArray("010701630000"));

    Envelope ok = MethodCodec::decodeEnvelope(MethodCodec::encodeSuccess(Value::int64(5)));
    QCOMPARE(int(ok.kind), int(Envelope::Kind::Success));
    QCOMPARE(ok.result.toInt(), 5);

    Envelope err = MethodCodec::decodeEnvelope(MethodCodec::encodeError(QStringLiteral("bad_args"), QStringLiteral("no path"), Value(1)));
    QCOMPARE(int(err.kind), int(Envelope::Kind::Error));
    QCOMPARE(err.code, QStringLiteral("bad_args"));
    QCOMPARE(err.message, QStringLiteral("no path"));
    QZ_COMPARE_VALUE(err.details, Value(1));

    // An error with a trailing stack-trace text is accepted.
    Envelope traced = MethodCodec::decodeEnvelope(hex("01070163000007027374"));
    QCOMPARE(traced.code, QStringLiteral("c"));

    // This is the reply a caller gets when nobody handles its method, so it must not throw.
    QCOMPARE(int(MethodCodec::decodeEnvelope(QByteArray()).kind), int(Envelope::Kind::NotImplemented));
}

// The isCall column picks the decoder, because calls and envelopes are laid out differently.
void CodecTest::malformedEnvelopes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isCall");
    QTest::newRow("call: name not text") << hex("0300000000" "00") << true;
    QTest::newRow("call: no arguments") << hex("07016d") << true;
    // The first null is the arguments, the second is one value too many.
    QTest::newRow("call: trailing") << hex("07016d0000") << true;
    QTest::newRow("envelope: bad flag") << hex("0200") << false;
    QTest::newRow("envelope: success without value") << hex("00") << false;
    QTest::newRow("envelope: code not text") << hex("01000000") << false;
    // The code "c" is valid, but the message is the number 1 where only text or null may stand.
    QTest::newRow("envelope: message a number") << hex("010701630301000000" "00") << false;
    QTest::newRow("envelope: truncated error") << hex("010701") << false;
}

void CodecTest::malformedEnvelopes() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isCall);
    if (isCall)
        QVERIFY_THROWS_EXCEPTION(CodecError, MethodCodec::decodeMethodCall(bytes));
    else
        QVERIFY_THROWS_EXCEPTION(CodecError, MethodCodec::decodeEnvelope(bytes));
}

QZ_TEST(CodecTest)
#include "codec_test.moc"
