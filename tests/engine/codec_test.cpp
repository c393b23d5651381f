#include "qz_test.h"
#include "standard_codec.h"

using namespace qz;

class CodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
};

void CodecTest::roundTrip() {
    const Value v = Value::map({{"a", 1}, {"b", Value::list({true, 2.5, "x"})}});
    QZ_COMPARE_VALUE(StandardCodec::decode(StandardCodec::encode(v)), v);
}

QZ_TEST(CodecTest)
#include "codec_test.moc"
