#!/usr/bin/env python3
"""Writes the sample drop folder examples/drops/ in GBK. Run again after editing."""
import pathlib

CRLF, LF = "\r\n", "\n"

MONSTERS = {
    "鸡": (CRLF, [";鸡的爆率", "1/1 金币 20", "1/5 鸡肉", "1/200 布鞋", ""]),
    "鹿": (CRLF, [";鹿的爆率", "1/1 金币 30", "1/3 鹿肉", "1/8 鹿角", "1/500 金创药"]),
    "野猪": (LF, [";野猪", "1/1 金币 50", "1/50 金创药", "1/80  魔法药", "1/300 铁剑", "", ";装备", "1/1000 皮靴"]),
    "狼": (CRLF, ["1/1 金币 60", "1/40 金创药", "1/200 狼牙项链", "1/600 铁剑", "1/800 长弓"]),
    "骷髅": (CRLF, [";——骷髅——", "1/1 金币 80", "1/30 金创药", "1/30 魔法药", "1/400 铜戒指", "1/900 骨盔",
                    ";1/2000 骷髅王之剑"]),
    "僵尸": (LF, [";僵尸", "  1/1 金币 100", "1/25 金创药", "1/450 铜戒指", "1/700 布衣(男)", "1/700 布衣(女)"]),
    "蜘蛛": (CRLF, ["1/1 金币 90", "1/20 蛛丝", "1/35 解毒药", "1/500 银项链", "1/1200 蛛纹手镯"]),
    "石像守卫": (CRLF, [";石像守卫 — 地宫二层", "", "1/1 金币 300", "1/15 强效金创药", "1/15 强效魔法药",
                        "1/800 守卫之盾", "1/1500 石像之心", "1/5000 回城卷轴包"]),
    "火焰法师": (LF, [";火焰法师", "1/1 金币 400", "1/12 强效魔法药", "1/900 火焰法杖", "1/2400 炎之戒指",
                      "1/100 回城卷轴"]),
    "巨蟒": (CRLF, ["1/1 金币 350", "1/10 蛇胆", "1/18 强效金创药", "1/1100 蛇鳞甲", "1/3000 毒牙匕首"]),
    "冰霜巨人": (CRLF, [";冰霜巨人（首领）", "1/1 金币 2000", "1/1 金币 2000", "1/2 强效金创药 5",
                        "1/300 冰霜战斧", "1/300 冰霜法杖", "1/300 冰霜长弓", "1/8000 巨人之冠", "",
                        ";以下为活动物品", "1/50 活动礼券"]),
    "山贼头领": (CRLF, ["1/1 金币 800", "1/6 强效金创药", "1/600 山贼弯刀", "1/1600 头领的钥匙"]),
}

# The last file ends without a line break, as hand-edited files often do.
NO_FINAL_BREAK = {"山贼头领"}


def main() -> None:
    folder = pathlib.Path(__file__).resolve().parent / "drops"
    folder.mkdir(exist_ok=True)
    for name, (newline, lines) in MONSTERS.items():
        text = newline.join(lines)
        if name not in NO_FINAL_BREAK:
            text += newline
        # Names in the file system's encoding, content in the files' code page.
        (folder / f"{name}.txt").write_bytes(text.encode("gbk"))


if __name__ == "__main__":
    main()
