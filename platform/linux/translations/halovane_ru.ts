<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>HalovaneWindow</name>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
    <message>
        <source>Share the screen again</source>
        <translation>Снова открыть доступ к экрану</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Запускать при входе</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Яркость</source>
        <translation>Яркость</translation>
    </message>
    <message>
        <source>Насыщенность</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>Waiting for the LED controller</source>
        <translation>Ожидание контроллера светодиодов</translation>
    </message>
    <message>
        <source>The LED controller does not answer: %1</source>
        <translation>Контроллер светодиодов не отвечает: %1</translation>
    </message>
</context>
<context>
    <name>ProgramStart</name>
    <message>
        <source>Makes the LED strip behind the monitor follow the colours at the screen&apos;s edges.</source>
        <translation>Светодиодная лента за монитором повторяет цвета по краям экрана.</translation>
    </message>
    <message>
        <source>Sends one test colour, chosen with three sliders, to the LED controller.</source>
        <translation>Отправляет контроллеру светодиодов один пробный цвет, выбранный тремя ползунками.</translation>
    </message>
    <message>
        <source>Usage: %1 [--port PATH]%3
%2

</source>
        <translation>Использование: %1 [--port ПУТЬ]%3
%2

</translation>
    </message>
    <message>
        <source>  --monitor NAME  lay the zones out on the monitor NAME (as xrandr --listmonitors
                  or the compositor names it, for example DP-1) instead of the
                  primary one
</source>
        <translation>  --monitor ИМЯ   располагать зоны на мониторе ИМЯ (как его называет xrandr
                  --listmonitors или композитор, например DP-1), а не на основном
</translation>
    </message>
    <message>
        <source>
The program reads config.txt from the current folder when it holds one, else from
$XDG_CONFIG_HOME/halovane/ (~/.config/halovane/), which it makes from the installed
sample on its first run. The sounds come from resource/ beside config.txt, else from
the installed ones. It reads the screen from the X server in an X11 session; in a
Wayland session through the compositor&apos;s screen copies (sway and other wlroots
desktops) or else through the desktop portal, which asks once for permission.
The zones lie on the primary monitor (X11: the RandR primary, else the first; wlroots:
the output at 0,0, else the first; the portal: the one picked in its dialog), or on
the one that --monitor names.</source>
        <translation>
Программа читает config.txt из текущей папки, если он там есть, иначе из
$XDG_CONFIG_HOME/halovane/ (~/.config/halovane/), которую при первом запуске создаёт
из установленного образца. Звуки берутся из resource/ рядом с config.txt, иначе
из установленных. В сеансе X11 экран читается с X-сервера; в сеансе Wayland — через
копии экрана композитора (sway и другие среды на wlroots) или через портал рабочего
стола, который один раз спрашивает разрешение.
Зоны лежат на основном мониторе (X11: основной в RandR, иначе первый; wlroots: выход
в точке 0,0, иначе первый; портал: выбранный в его окне) или на том, который
назван в --monitor.</translation>
    </message>
    <message>
        <source>Places Halovane&apos;s 14 screen zones over a picture of the screen and saves them in its config.txt.</source>
        <translation>Размещает 14 зон экрана Halovane поверх снимка экрана и сохраняет их в её config.txt.</translation>
    </message>
    <message>
        <source>
The editor opens the config.txt Halovane reads (the current folder&apos;s when it holds
one, else $XDG_CONFIG_HOME/halovane/config.txt), full screen on the monitor Halovane
reads (or the one that --monitor names). Drag a zone to move it, its edges or corners
to resize it; the arrow keys move the selected zones by 1 %, Shift with the arrows
resizes, Tab selects the next zone in frame order, Ctrl+Z and Ctrl+Y undo and redo,
Ctrl+S saves (the old file is kept as config.txt.bak). &quot;Light the selected zone&quot;
lights that zone&apos;s LEDs through the controller Halovane uses (--port PATH) while
Halovane is not running.</source>
        <translation>
Редактор открывает config.txt, который читает Halovane (из текущей папки, если он там
есть, иначе $XDG_CONFIG_HOME/halovane/config.txt), во весь экран на мониторе, который
читает Halovane (или на том, который назван в --monitor). Перетащите зону, чтобы
переместить её, а её край или угол — чтобы изменить размер; стрелки сдвигают выбранные
зоны на 1 %, Shift со стрелками меняет размер, Tab выбирает следующую зону в порядке
кадра, Ctrl+Z и Ctrl+Y отменяют и повторяют, Ctrl+S сохраняет (старый файл остаётся
как config.txt.bak). «Зажечь выбранную зону» зажигает светодиоды этой зоны через
контроллер, который использует Halovane (--port ПУТЬ), пока Halovane не запущена.</translation>
    </message>
    <message>
        <source>  --port PATH     talk to the LED controller on the serial device PATH (for example
                  /dev/ttyUSB0) through the built-in serial driver, or to another
                  controller: adalight:PORT[@BAUD], awa:PORT[@BAUD], ddp:HOST[:PORT],
                  wled:HOST[:PORT]
</source>
        <translation>  --port ПУТЬ     связь с контроллером светодиодов через последовательное устройство
                  ПУТЬ (например, /dev/ttyUSB0) встроенным драйвером или с другим
                  контроллером: adalight:ПОРТ[@СКОРОСТЬ], awa:ПОРТ[@СКОРОСТЬ],
                  ddp:УЗЕЛ[:ПОРТ], wled:УЗЕЛ[:ПОРТ]
</translation>
    </message>
    <message>
        <source>  --help          show this text and end
  --version       show the version and end

Without --port the program uses the FTDI D2XX library libftd2xx.so when it is
installed, otherwise the FTDI serial ports that the system lists.
</source>
        <translation>  --help          показать эту справку и завершить работу
  --version       показать версию и завершить работу

Без --port программа использует библиотеку FTDI D2XX libftd2xx.so, если она
установлена, иначе — последовательные порты FTDI, которые перечисляет система.
</translation>
    </message>
</context>
<context>
    <name>ShownText</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Problem playing sound file</source>
        <translation>Не удалось воспроизвести звуковой файл</translation>
    </message>
    <message>
        <source>Not enough timers available.</source>
        <translation>Недостаточно доступных таймеров.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value.</source>
        <translation>&apos;%1&apos; не является допустимым целым числом.</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>Файл не найден.</translation>
    </message>
    <message>
        <source>Invalid filename.</source>
        <translation>Недопустимое имя файла.</translation>
    </message>
    <message>
        <source>Too many open files.</source>
        <translation>Слишком много открытых файлов.</translation>
    </message>
    <message>
        <source>File access denied.</source>
        <translation>Доступ к файлу запрещён.</translation>
    </message>
    <message>
        <source>I/O error %1.</source>
        <translation>Ошибка ввода-вывода %1.</translation>
    </message>
    <message>
        <source>%1 - Invalid Handle...</source>
        <translation>%1 - Недопустимый дескриптор...</translation>
    </message>
    <message>
        <source>%1 - Device Not Found....</source>
        <translation>%1 - Устройство не найдено....</translation>
    </message>
    <message>
        <source>%1 - Device Not Opened...</source>
        <translation>%1 - Устройство не открыто...</translation>
    </message>
    <message>
        <source>%1 - General IO Error...</source>
        <translation>%1 - Общая ошибка ввода-вывода...</translation>
    </message>
    <message>
        <source>%1 - Insufficient Resources...</source>
        <translation>%1 - Недостаточно ресурсов...</translation>
    </message>
    <message>
        <source>%1 - Invalid Parameter ...</source>
        <translation>%1 - Недопустимый параметр ...</translation>
    </message>
    <message>
        <source>The FTDI D2XX driver library %1 could not be loaded. Install the FTDI D2XX driver from the controller&apos;s maker, or put %1 %2.</source>
        <translation>Не удалось загрузить библиотеку драйвера FTDI D2XX %1. Установите драйвер FTDI D2XX от производителя контроллера или поместите %1 %2.</translation>
    </message>
    <message>
        <source>The FTDI D2XX driver library %1 does not provide %2. Install the current FTDI D2XX driver from the controller&apos;s maker, or put its %1 %3.</source>
        <translation>Библиотека драйвера FTDI D2XX %1 не содержит %2. Установите актуальный драйвер FTDI D2XX от производителя контроллера или поместите его %1 %3.</translation>
    </message>
    <message>
        <source>where the system&apos;s library loader finds it</source>
        <translation>туда, где её находит системный загрузчик библиотек</translation>
    </message>
    <message>
        <source>%1 was not found (%2): is the controller plugged in?</source>
        <translation>%1 не найден (%2): подключён ли контроллер?</translation>
    </message>
    <message>
        <source>No permission to open %1: install the udev rule from the package, or add your user to the dialout group (sudo usermod -aG dialout $USER) and log in again.</source>
        <translation>Нет прав на открытие %1: установите правило udev из пакета или добавьте своего пользователя в группу dialout (sudo usermod -aG dialout $USER) и войдите в систему снова.</translation>
    </message>
    <message>
        <source>%1 is busy: another program has it open. Close that program and try again.</source>
        <translation>%1 занят: его открыла другая программа. Закройте её и попробуйте снова.</translation>
    </message>
    <message>
        <source>%1 is not a serial port.</source>
        <translation>%1 не является последовательным портом.</translation>
    </message>
    <message>
        <source>%1 does not answer (%2): unplug the controller and plug it in again.</source>
        <translation>%1 не отвечает (%2): отключите контроллер и подключите его снова.</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2.</source>
        <translation>Не удалось открыть %1: %2.</translation>
    </message>
    <message>
        <source>%1 refused the setting: %2.</source>
        <translation>%1 отклонил настройку: %2.</translation>
    </message>
    <message>
        <source>%1 stopped working (%2): the controller was unplugged or has failed.</source>
        <translation>%1 перестал работать (%2): контроллер отключён или неисправен.</translation>
    </message>
    <message>
        <source>The built-in serial driver already has %1 ports open.</source>
        <translation>У встроенного драйвера последовательного порта уже открыто портов: %1.</translation>
    </message>
    <message>
        <source>The path of the serial port is too long.</source>
        <translation>Путь к последовательному порту слишком длинный.</translation>
    </message>
    <message>
        <source>The path given for the serial ports is too long.</source>
        <translation>Путь, заданный для последовательных портов, слишком длинный.</translation>
    </message>
    <message>
        <source>Only device 0 exists: the port %1 given with --port.</source>
        <translation>Есть только устройство 0: порт %1, заданный через --port.</translation>
    </message>
    <message>
        <source>No FTDI USB serial port was found (USB vendor 0403 under %1/class/tty). Plug in the controller, or name its port with --port.</source>
        <translation>Последовательный порт FTDI USB не найден (производитель USB 0403 в %1/class/tty). Подключите контроллер или укажите его порт через --port.</translation>
    </message>
    <message>
        <source>There is no FTDI USB serial port number %1: %2 found.</source>
        <translation>Последовательного порта FTDI USB с номером %1 нет: найдено %2.</translation>
    </message>
    <message>
        <source>Opening by USB location is not available with the system&apos;s serial ports.</source>
        <translation>Открытие по расположению USB недоступно для системных последовательных портов.</translation>
    </message>
    <message>
        <source>No FTDI USB serial port carries the description &quot;%1&quot; (%2 found).</source>
        <translation>Ни один последовательный порт FTDI USB не имеет описания «%1» (найдено: %2).</translation>
    </message>
    <message>
        <source>No FTDI USB serial port carries the serial number &quot;%1&quot; (%2 found).</source>
        <translation>Ни один последовательный порт FTDI USB не имеет серийного номера «%1» (найдено: %2).</translation>
    </message>
    <message>
        <source>--port needs the path of a serial device, for example --port /dev/ttyUSB0</source>
        <translation>Для --port нужен путь к последовательному устройству, например --port /dev/ttyUSB0</translation>
    </message>
    <message>
        <source>--monitor needs the name of a monitor, for example --monitor DP-1</source>
        <translation>Для --monitor нужно имя монитора, например --monitor DP-1</translation>
    </message>
    <message>
        <source>Unknown argument &quot;%1&quot;; the program takes --port PATH, --monitor NAME and --help</source>
        <translation>Неизвестный аргумент «%1»; программа принимает --port ПУТЬ, --monitor ИМЯ и --help</translation>
    </message>
    <message>
        <source>Unknown argument &quot;%1&quot;; the program takes --port PATH and --help</source>
        <translation>Неизвестный аргумент «%1»; программа принимает --port ПУТЬ и --help</translation>
    </message>
    <message>
        <source>Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder, and the current folder has no config.txt</source>
        <translation>Не удалось найти папку настроек: ни XDG_CONFIG_HOME, ни HOME не указывают абсолютную папку, а в текущей папке нет config.txt</translation>
    </message>
    <message>
        <source>Cannot read the sample settings file %1: %2</source>
        <translation>Не удалось прочитать образец файла настроек %1: %2</translation>
    </message>
    <message>
        <source>Cannot create the settings folder %1: %2</source>
        <translation>Не удалось создать папку настроек %1: %2</translation>
    </message>
    <message>
        <source>Cannot write the settings file %1: %2</source>
        <translation>Не удалось записать файл настроек %1: %2</translation>
    </message>
    <message>
        <source>Cannot open the settings folder %1: %2</source>
        <translation>Не удалось открыть папку настроек %1: %2</translation>
    </message>
    <message>
        <source>Cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder</source>
        <translation>Не удалось найти папку автозапуска: ни XDG_CONFIG_HOME, ни HOME не указывают абсолютную папку</translation>
    </message>
    <message>
        <source>Cannot create the autostart folder %1: %2</source>
        <translation>Не удалось создать папку автозапуска %1: %2</translation>
    </message>
    <message>
        <source>Cannot write the autostart entry %1: %2</source>
        <translation>Не удалось записать элемент автозапуска %1: %2</translation>
    </message>
    <message>
        <source>Cannot remove the autostart entry %1: %2</source>
        <translation>Не удалось удалить элемент автозапуска %1: %2</translation>
    </message>
    <message>
        <source>There is no X display to read the screen from: the DISPLAY environment variable is not set. Start Halovane from within a graphical X11 session.</source>
        <translation>Нет X-дисплея, с которого можно читать экран: переменная окружения DISPLAY не задана. Запустите Halovane в графическом сеансе X11.</translation>
    </message>
    <message>
        <source>Cannot open the X display &quot;%1&quot; to read the screen from. Check that the X server is running and that this user may connect to it (DISPLAY and XAUTHORITY).</source>
        <translation>Не удалось открыть X-дисплей «%1», чтобы читать экран. Проверьте, что X-сервер запущен и этот пользователь может к нему подключиться (DISPLAY и XAUTHORITY).</translation>
    </message>
    <message>
        <source>Too many X displays are open for screen capture at once.</source>
        <translation>Для чтения экрана открыто слишком много X-дисплеев одновременно.</translation>
    </message>
    <message>
        <source>Cannot connect to the Wayland compositor &quot;%1&quot; to read the screen from. Start Halovane from within the graphical session (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor&apos;s socket).</source>
        <translation>Не удалось подключиться к композитору Wayland «%1», чтобы читать экран. Запустите Halovane в графическом сеансе (WAYLAND_DISPLAY и XDG_RUNTIME_DIR указывают сокет композитора).</translation>
    </message>
    <message>
        <source>The Wayland compositor &quot;%1&quot; did not answer within %2 ms.</source>
        <translation>Композитор Wayland «%1» не ответил за %2 мс.</translation>
    </message>
    <message>
        <source>The Wayland compositor offers no shared memory (wl_shm) for screen copies.</source>
        <translation>Композитор Wayland не предоставляет разделяемую память (wl_shm) для копий экрана.</translation>
    </message>
    <message>
        <source>The Wayland compositor has no output (screen) to read.</source>
        <translation>У композитора Wayland нет выхода (экрана) для чтения.</translation>
    </message>
    <message>
        <source>The compositor refused to copy the screen.</source>
        <translation>Композитор отказался копировать экран.</translation>
    </message>
    <message>
        <source>The compositor did not copy the screen within %1 ms.</source>
        <translation>Композитор не скопировал экран за %1 мс.</translation>
    </message>
    <message>
        <source>The compositor could not copy the screen.</source>
        <translation>Композитор не смог скопировать экран.</translation>
    </message>
    <message>
        <source>Sharing the screen with Halovane was declined, so Halovane cannot read the screen. It goes on running but does not change the lights. To let the lights follow the screen, choose &quot;Share the screen again&quot; in the menu of Halovane&apos;s icon in the notification area and allow it to share the whole screen, or start Halovane again.</source>
        <translation>Доступ Halovane к экрану отклонён, поэтому Halovane не может читать экран. Программа продолжает работать, но не меняет подсветку. Чтобы подсветка следовала за экраном, выберите «Снова открыть доступ к экрану» в меню значка Halovane в области уведомлений и разрешите доступ ко всему экрану или запустите Halovane снова.</translation>
    </message>
    <message>
        <source>The screen is no longer shared with Halovane: the sharing was stopped. Halovane goes on running but no longer changes the lights. To let the lights follow the screen again, choose &quot;Share the screen again&quot; in the menu of Halovane&apos;s icon in the notification area, or start Halovane again.</source>
        <translation>Экран больше не доступен Halovane: доступ к нему прекращён. Halovane продолжает работать, но больше не меняет подсветку. Чтобы подсветка снова следовала за экраном, выберите «Снова открыть доступ к экрану» в меню значка Halovane в области уведомлений или запустите Halovane снова.</translation>
    </message>
    <message>
        <source>Halovane cannot read the screen of this Wayland session through the desktop portal: %1. Check that xdg-desktop-portal and the portal of your desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr) are installed, log out and in again, and start Halovane again.</source>
        <translation>Halovane не может читать экран этого сеанса Wayland через портал рабочего стола: %1. Проверьте, что установлены xdg-desktop-portal и портал вашей среды (xdg-desktop-portal-gnome, xdg-desktop-portal-kde или xdg-desktop-portal-wlr), выйдите из сеанса и войдите снова, затем снова запустите Halovane.</translation>
    </message>
    <message>
        <source>Halovane cannot receive the shared screen: %1. Start Halovane again; if this happens again, the desktop may share the screen only in a way Halovane cannot read.</source>
        <translation>Halovane не может получить общий экран: %1. Запустите Halovane снова; если это повторится, возможно, среда рабочего стола передаёт экран только в виде, который Halovane не умеет читать.</translation>
    </message>
    <message>
        <source>There is no monitor named &quot;%1&quot;. This display names none of its monitors.</source>
        <translation>Монитора с именем «%1» нет. Этот дисплей не называет ни одного своего монитора.</translation>
    </message>
    <message>
        <source>There is no monitor named &quot;%1&quot;. Monitors: %2.</source>
        <translation>Монитора с именем «%1» нет. Мониторы: %2.</translation>
    </message>
    <message>
        <source>The monitor %1 was disconnected.</source>
        <translation>Монитор %1 отключён.</translation>
    </message>
    <message>
        <source>Cannot read %1: %2 The zones shown are the defaults; Save as writes them to another file.</source>
        <translation>Не удаётся прочитать %1: %2 Показаны зоны по умолчанию; «Сохранить как» запишет их в другой файл.</translation>
    </message>
    <message>
        <source>%1 is read-only: Save cannot write it; use Save as.</source>
        <translation>%1 только для чтения: «Сохранить» не может его записать; используйте «Сохранить как».</translation>
    </message>
    <message>
        <source>Editing %1.</source>
        <translation>Правка %1.</translation>
    </message>
    <message>
        <source>That layout does not fit: every zone must be at least 1 % long.</source>
        <translation>Такая раскладка не помещается: каждая зона должна быть длиной не меньше 1 %.</translation>
    </message>
    <message>
        <source>Saved %1 (%2). Halovane reads config.txt when it starts: start it again to use the new zones.</source>
        <translation>Сохранено в %1 (%2). Halovane читает config.txt при запуске: перезапустите её, чтобы применить новые зоны.</translation>
    </message>
    <message>
        <source>1 value changed</source>
        <translation>изменено значений: 1</translation>
    </message>
    <message>
        <source>%1 values changed</source>
        <translation>изменено значений: %1</translation>
    </message>
    <message>
        <source>Not saved: %1 was changed by another program.</source>
        <translation>Не сохранено: %1 изменён другой программой.</translation>
    </message>
    <message>
        <source>Not saved: %1 could not be read, so it is not written over. Save as writes the zones to another file.</source>
        <translation>Не сохранено: %1 не удалось прочитать, поэтому он не перезаписывается. «Сохранить как» запишет зоны в другой файл.</translation>
    </message>
    <message>
        <source>Not saved: Halovane refuses %1; correct it in a text editor first.</source>
        <translation>Не сохранено: Halovane отвергает %1; сначала исправьте его в текстовом редакторе.</translation>
    </message>
    <message>
        <source>Not saved: Halovane would not read the new values back from %1 (it reads only its first 256 lines).</source>
        <translation>Не сохранено: Halovane не прочитала бы новые значения из %1 (она читает только первые 256 строк).</translation>
    </message>
    <message>
        <source>Not saved: %1. Save as writes the zones to another file.</source>
        <translation>Не сохранено: %1. «Сохранить как» запишет зоны в другой файл.</translation>
    </message>
    <message>
        <source>the old file could not be kept as %1.bak (%2)</source>
        <translation>старый файл не удалось сохранить как %1.bak (%2)</translation>
    </message>
    <message>
        <source>%1.new could not be written (%2)</source>
        <translation>не удалось записать %1.new (%2)</translation>
    </message>
    <message>
        <source>%1 could not be replaced (%2)</source>
        <translation>не удалось заменить %1 (%2)</translation>
    </message>
    <message>
        <source>%1 has been changed by another program since the editor read it. Save over it anyway? Its other changes are then lost; the changed file is kept as %1.bak.</source>
        <translation>%1 изменён другой программой после того, как редактор его прочитал. Всё равно сохранить поверх? Его другие изменения будут потеряны; изменённый файл останется как %1.bak.</translation>
    </message>
    <message>
        <source>%1 has been changed by another program since it was read; Save will ask.</source>
        <translation>%1 изменён другой программой после чтения; «Сохранить» спросит.</translation>
    </message>
    <message>
        <source>The zones have changes that are not saved. Save them to %1?</source>
        <translation>В зонах есть несохранённые изменения. Сохранить их в %1?</translation>
    </message>
    <message>
        <source>The zones have changes that are not saved, and %1 could not be read: save them to another file?</source>
        <translation>В зонах есть несохранённые изменения, а %1 не удалось прочитать: сохранить их в другой файл?</translation>
    </message>
    <message>
        <source>The zones have changes that cannot be saved: Halovane refuses %1. Quit without saving them?</source>
        <translation>Изменения зон нельзя сохранить: Halovane отвергает %1. Выйти без сохранения?</translation>
    </message>
    <message>
        <source>LEDs: the selected zones are lit white, the others are off.</source>
        <translation>Светодиоды: выбранные зоны горят белым, остальные выключены.</translation>
    </message>
    <message>
        <source>LEDs: showing the live colours.</source>
        <translation>Светодиоды: показывают живые цвета.</translation>
    </message>
    <message>
        <source>LEDs off: quit Halovane first (it keeps the LED controller open), then try again. The controller said: %1</source>
        <translation>Светодиоды выключены: сначала закройте Halovane (она держит контроллер открытым), затем попробуйте снова. Контроллер сообщил: %1</translation>
    </message>
    <message>
        <source>LEDs: off. %1 lights the selected zone, %2 shows the live colours.</source>
        <translation>Светодиоды: выключены. %1 зажигает выбранную зону, %2 показывает живые цвета.</translation>
    </message>
    <message>
        <source>the controller could not be opened.</source>
        <translation>не удалось открыть контроллер.</translation>
    </message>
    <message>
        <source>Place %1: %2 (LED 1)</source>
        <translation>Место %1: %2 (светодиод 1)</translation>
    </message>
    <message>
        <source>Place %1: %2 - not sent</source>
        <translation>Место %1: %2 - не отправляется</translation>
    </message>
    <message>
        <source>Place %1: %2</source>
        <translation>Место %1: %2</translation>
    </message>
    <message>
        <source>Not on the screen (no pixels): place %1. Select one with Tab and type its X, Y, W, H.</source>
        <translation>Вне экрана (нет пикселей): место %1. Выберите зону клавишей Tab и введите её X, Y, W, H.</translation>
    </message>
    <message>
        <source>No zone selected: click a zone, or press Tab.</source>
        <translation>Зона не выбрана: щёлкните зону или нажмите Tab.</translation>
    </message>
    <message>
        <source>Place %1 of 14 in the frame: zone %2.</source>
        <translation>Место %1 из 14 в кадре: зона %2.</translation>
    </message>
    <message>
        <source>Not sent: &quot;Channels&quot; is %1.</source>
        <translation>Не отправляется: «Channels» равно %1.</translation>
    </message>
    <message>
        <source>%1 zones selected: the arrows move them all.</source>
        <translation>Выбрано зон: %1; стрелки двигают их все.</translation>
    </message>
    <message>
        <source>Drag a zone or its edge; arrows move, Shift+arrows resize, Tab next zone, Esc deselect, Ctrl+Z undo, Ctrl+Y redo, Ctrl+S save, Ctrl+T light zone, Ctrl+Shift+T live colours, F5 new picture, Ctrl+Q quit.</source>
        <translation>Тащите зону или её край; стрелки двигают, Shift+стрелки меняют размер, Tab — следующая зона, Esc — снять выбор, Ctrl+Z — отменить, Ctrl+Y — повторить, Ctrl+S — сохранить, Ctrl+T — зажечь зону, Ctrl+Shift+T — живые цвета, F5 — новый снимок, Ctrl+Q — выход.</translation>
    </message>
    <message>
        <source>Halovane zones - %1</source>
        <translation>Зоны Halovane - %1</translation>
    </message>
    <message>
        <source>Halovane was restarted with the new zones.</source>
        <translation>Halovane перезапущена с новыми зонами.</translation>
    </message>
    <message>
        <source>Halovane could not be restarted; end it and start it again yourself.</source>
        <translation>Не удалось перезапустить Halovane; завершите её и запустите снова сами.</translation>
    </message>
    <message>
        <source>No picture of the screen: %1</source>
        <translation>Нет снимка экрана: %1</translation>
    </message>
    <message>
        <source>Paused picture: %1</source>
        <translation>Снимок остановлен: %1</translation>
    </message>
    <message>
        <source>Halovane refuses %1: %2</source>
        <translation>Halovane отвергает %1: %2</translation>
    </message>
    <message>
        <source>The key %1 on line %2 is not a number: correct it in a text editor and start the editor again; nothing can be saved.</source>
        <translation>Ключ %1 в строке %2 — не число: исправьте его в текстовом редакторе и запустите редактор снова; сохранить ничего нельзя.</translation>
    </message>
    <message>
        <source>&quot;Channels&quot; is now %1 (it was %2), so that Halovane sends every zone of this layout; Save writes it.</source>
        <translation>«Channels» теперь %1 (было %2), чтобы Halovane отправляла все зоны этой раскладки; «Сохранить» запишет это.</translation>
    </message>
</context>
<context>
    <name>ZoneEditor</name>
    <message>
        <source>Common layout</source>
        <translation>Типовая раскладка</translation>
    </message>
    <message>
        <source>Zones on the right edge:</source>
        <translation>Зон на правом краю:</translation>
    </message>
    <message>
        <source>Zones on the left edge:</source>
        <translation>Зон на левом краю:</translation>
    </message>
    <message>
        <source>Zones along the top:</source>
        <translation>Зон по верхнему краю:</translation>
    </message>
    <message>
        <source>Zones along the bottom:</source>
        <translation>Зон по нижнему краю:</translation>
    </message>
    <message>
        <source>Depth:</source>
        <translation>Глубина:</translation>
    </message>
    <message>
        <source>Gap in the middle of the bottom (0: none):</source>
        <translation>Промежуток посередине нижнего края (0 — нет):</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Раскладка</translation>
    </message>
    <message>
        <source>4 right, 4 left, 3 top, 3 bottom, 10 % deep</source>
        <translation>4 справа, 4 слева, 3 сверху, 3 снизу, глубина 10 %</translation>
    </message>
    <message>
        <source>The same with a 20 % gap for the monitor stand</source>
        <translation>То же с промежутком 20 % для подставки монитора</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Zone editor</source>
        <translation>Редактор зон</translation>
    </message>
    <message>
        <source>Save the zones as</source>
        <translation>Сохранить зоны как</translation>
    </message>
    <message>
        <source>Halovane is running and reads config.txt only when it starts. Restart it now so that it uses the new zones?</source>
        <translation>Halovane запущена и читает config.txt только при запуске. Перезапустить её сейчас, чтобы она использовала новые зоны?</translation>
    </message>
    <message>
        <source>Quit without saving</source>
        <translation>Выйти без сохранения</translation>
    </message>
    <message>
        <source>Light the selected zone</source>
        <translation>Зажечь выбранную зону</translation>
    </message>
    <message>
        <source>Show live colours</source>
        <translation>Показать живые цвета</translation>
    </message>
    <message>
        <source>Common layout...</source>
        <translation>Типовая раскладка...</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Refresh picture</source>
        <translation>Обновить снимок</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>As in the sample config.txt (by side)</source>
        <translation>Как в образце config.txt (по сторонам)</translation>
    </message>
    <message>
        <source>Bottom right corner</source>
        <translation>Правый нижний угол</translation>
    </message>
    <message>
        <source>Top right corner</source>
        <translation>Правый верхний угол</translation>
    </message>
    <message>
        <source>Top left corner</source>
        <translation>Левый верхний угол</translation>
    </message>
    <message>
        <source>Bottom left corner</source>
        <translation>Левый нижний угол</translation>
    </message>
    <message>
        <source>Clockwise</source>
        <translation>По часовой стрелке</translation>
    </message>
    <message>
        <source>Counter-clockwise</source>
        <translation>Против часовой стрелки</translation>
    </message>
    <message>
        <source>The strip (LED 1) starts at:</source>
        <translation>Лента (светодиод 1) начинается:</translation>
    </message>
    <message>
        <source>And runs, seen on the screen:</source>
        <translation>И идёт, если смотреть на экран:</translation>
    </message>
    <message>
        <source>By side, the zones keep the frame order of config.txt: right from the bottom up, left from the top down, top from the left, bottom from the right. From a corner, place 1 is the zone at that corner and the places follow the strip. Unused zones become 0 wide; &quot;Channels&quot; is set to send the layout&apos;s zones.</source>
        <translation>По сторонам зоны сохраняют порядок кадра из config.txt: справа снизу вверх, слева сверху вниз, сверху слева направо, снизу справа налево. От угла место 1 — зона у этого угла, а места идут вдоль ленты. Неиспользуемые зоны получают ширину 0; «Channels» задаётся так, чтобы отправлялись зоны раскладки.</translation>
    </message>
</context>
</TS>
